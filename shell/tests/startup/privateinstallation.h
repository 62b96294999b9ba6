#pragma once
// The private installation of a test's temporary home, made as the start script makes it: by
// PelmoraConfig --apply --first-start from the build's bin folder, in the test's environment (its
// log goes to a state folder beside the test's config folder).
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace shelltest {

// "" when the installation is ready; otherwise what went wrong, with the tool's output.
inline QString applyPrivateInstallation()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.isEmpty())
        env.insert(QStringLiteral("XDG_STATE_HOME"), QFileInfo(config).dir().filePath(QStringLiteral("state")));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QDir(qEnvironmentVariable("PELMORA_PLUGIN_PATH")).filePath(QStringLiteral("PelmoraConfig")),
               {QStringLiteral("--apply"), QStringLiteral("--first-start")});
    if (!tool.waitForFinished(120000))
        return QStringLiteral("PelmoraConfig did not end: ") + tool.errorString();
    const QString output = QString::fromLocal8Bit(tool.readAll());
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("PelmoraConfig ended with status %1: %2").arg(tool.exitCode()).arg(output);
    return QString();
}

} // namespace shelltest
