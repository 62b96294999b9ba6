/*
 * Gives a converter test its own surroundings and reads back what the conversion left in them.
 * start() redirects the state folder, the settings and the login name and then makes the
 * destination database, so it has to run before the members that use sdb; stop() takes these down
 * in reverse. The converter factories share that one destination and note how long the log is,
 * which lets runLog() leave out what came before the last converter's run.
 */
#include "convert/tests/convertfixture.h"

#include "data/Root.h"

#include <QFile>

namespace converttest {

std::string ConvertFixture::start(datatest::Engine e)
{
    engine = e;
    // Read before the next line overwrites it, because stop() puts this value back.
    m_savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    settings = std::make_unique<datatest::MachineSettings>();
    settings->store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                datatest::SessionDatabase::key());
    m_login = std::make_unique<win32::ScopedLoginName>(kRunningUser);
    std::string skip;
    sdb = datatest::SessionDatabase::create(e, skip);
    return skip;
}

void ConvertFixture::stop()
{
    sdb.reset();
    m_login.reset();
    settings.reset();
    qputenv("XDG_STATE_HOME", m_savedState);
}

std::shared_ptr<PelmoraConvert::Converter> ConvertFixture::converter(std::shared_ptr<ReaderScript> release309,
                                                                     std::shared_ptr<ReaderScript> release400)
{
    // The log may already hold entries of an earlier converter in the same test. With 5 entries
    // here, the two start-up entries move the mark to 7, and runLog() begins at the eighth.
    m_logStart = static_cast<int>(appLog().size());
    auto c = std::make_shared<PelmoraConvert::Converter>();
    m_logStart += 2; // "Convert: AppStart", "Convert: built database connections"
    c->setDestination(sdb->newDatabase());
    auto source = std::make_shared<Velkor::Database>();
    source->setName(m_state.path() + QStringLiteral("/Old.mdb"));
    c->setSource(source);
    c->setReaders(release309 ? readerOf(release309) : nullptr, release400 ? readerOf(release400) : nullptr);
    return c;
}

std::shared_ptr<PelmoraConvert::Converter> ConvertFixture::converterOn(Velkor::DatabasePtr source)
{
    m_logStart = static_cast<int>(appLog().size());
    auto c = std::make_shared<PelmoraConvert::Converter>();
    m_logStart += 2;
    c->setDestination(sdb->newDatabase());
    c->setSource(std::move(source));
    return c;
}

std::shared_ptr<PelmoraConvert::Converter> ConvertFixture::converterOn(const QString& path)
{
    auto source = std::make_shared<Velkor::Database>();
    source->setName(path);
    return converterOn(source);
}

QString ConvertFixture::run(PelmoraConvert::_Convert& converter)
{
    try {
        converter.Convert();
    } catch (const com::ComError& e) {
        // EXPECT rather than ASSERT, which gtest allows only in functions that return void. An
        // exception of another type passes through to the test.
        EXPECT_EQ(e.number(), com::appErrorNumber(3091));
        EXPECT_EQ(e.source(), QStringLiteral("PelmoraConvert"));
        return e.description();
    }
    return QString();
}

QByteArray ConvertFixture::fileBytes(const QString& path)
{
    QFile f(path);
    // The marker tells an absent file from an empty one. appLog() compares against the same text,
    // so the two have to change together.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QStringList ConvertFixture::appLog() const
{
    QStringList out;
    const QByteArray bytes = fileBytes(stateFolder() + QStringLiteral("/convert.log"));
    if (bytes == "<missing>")
        return out;
    // The time ends at the first space, so "T Convert: AppStart" becomes "Convert: AppStart". A
    // line without a space is kept whole, since indexOf gives -1 and the cut starts at 0.
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.mid(line.indexOf(QLatin1Char(' ')) + 1);
    return out;
}

QStringList ConvertFixture::runLog() const
{
    return appLog().mid(m_logStart);
}

com::Variant ConvertFixture::scalar(const QString& sql)
{
    const std::vector<datatest::Row> rows = sdb->select(sql);
    return rows.empty() || rows.front().empty() ? com::Variant() : rows.front().front();
}

QStringList ConvertFixture::column(const QString& sql)
{
    QStringList out;
    for (const datatest::Row& r : sdb->select(sql))
        out << (r.front().isNull() ? QStringLiteral("<null>") : com::CStr(r.front()));
    return out;
}

com::Variant ConvertFixture::property(const QString& name)
{
    const std::vector<datatest::Row> rows =
        sdb->select(QStringLiteral(R"(SELECT "Value" FROM "T_Properties" WHERE "Name" = '%1')").arg(name));
    return rows.empty() ? com::Variant() : rows.front().front();
}

void ConvertFixture::setSetting(const QString& name, const QString& value)
{
    settings->store().setString(datatest::kMachineKey, name, value);
}

} // namespace converttest
