#pragma once
// Pictures of the main program's windows for the tests: SaveScreen keeps a picture of a window in
// screens/ beside the test program, drawn with Fusion.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStyleFactory>
#include <QWidget>

namespace shelltest {

// Saves the window's picture as screens/<name>.png beside the test program, drawn with Fusion.
inline void SaveScreen(QWidget& window, const QString& name)
{
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion) {
        window.setStyle(fusion);
        for (QWidget* child : window.findChildren<QWidget*>())
            child->setStyle(fusion);
    }
    QCoreApplication::processEvents();
    const QDir bin(QCoreApplication::applicationDirPath());
    ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
    const QString path = bin.filePath(QStringLiteral("screens/%1.png").arg(name));
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
}

} // namespace shelltest
