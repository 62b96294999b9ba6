#include "shell/mainwindow/datebox.h"

#include <QCalendar>
#include <QCalendarWidget>

#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace PelmoraShell {

DateBox::DateBox(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("txtDate"));
    setFocusProxy(m_edit);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("cmdCalendar"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);

    m_popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    m_popup->setObjectName(QStringLiteral("fraCalendar"));
    m_popup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("calDate"));
    // The toolkit numbers its weeks by ISO 8601 only, while the time scales number them by the
    // locale's rule (week 1 holds 1 January where weeks start on Sunday): no week column here.
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);

    m_format = QLocale().dateFormat(QLocale::ShortFormat);
    // Return and leaving the box both end an edit; an unchanged text changes nothing.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { takeTyped(); });
    connect(m_button, &QToolButton::clicked, this, [this] { showCalendar(); });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) { pick(day); });
    showValue();
}

void DateBox::setDateTime(const QDateTime& value)
{
    // The window sets its start again on every redraw, also while the user types a date here:
    // an equal value leaves the text being typed alone.
    if (value == m_value)
        return;
    m_value = value;
    showValue();
    emit dateTimeChanged(m_value);
}

void DateBox::setDisplayFormat(const QString& format)
{
    m_format = format;
    showValue();
}

namespace {

// The format with its year written with the given number of digits (2 or 4); quoted text is
// left alone. Empty when the format has no year.
QString withYearDigits(const QString& format, int digits)
{
    QString out;
    bool quoted = false;
    bool year = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('\'')) {
            quoted = !quoted;
            out += ch;
            ++i;
            continue;
        }
        if (quoted || ch != QLatin1Char('y')) {
            out += ch;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        i += run;
        if (run < 2) {
            out += QString(run, QLatin1Char('y'));
            continue;
        }
        year = true;
        out += QString(digits, QLatin1Char('y'));
    }
    return year ? out : QString();
}

} // namespace

QDate DateBox::dateOf(const QString& text) const
{
    const QString t = text.simplified();
    if (t.isEmpty())
        return {};
    const QLocale locale;
    const QString formats[] = {m_format,
                               locale.dateFormat(QLocale::ShortFormat),
                               locale.dateFormat(QLocale::LongFormat),
                               locale.dateFormat(QLocale::NarrowFormat),
                               QStringLiteral("yyyy-MM-dd")};
    const int shownYear = m_value.isValid() ? m_value.date().year() : QDate::currentDate().year();
    const int century = shownYear / 100 * 100;
    for (const QString& f : formats) {
        if (f.isEmpty())
            continue;
        const QString fourDigits = withYearDigits(f, 4);
        if (fourDigits.isEmpty()) {
            const QDate d = locale.toDate(t, f);
            if (d.isValid())
                return d;
            continue;
        }
        // Whatever the format shows, a year typed with four digits is taken as typed, and one
        // with two digits is the year of that number in the century of the date shown.
        QDate d = locale.toDate(t, fourDigits);
        if (d.isValid())
            return d;
        const QString twoDigits = withYearDigits(f, 2);
        // The toolkit reads two digits as a year of the 1900s, where 29 February of "00" does
        // not exist; the Julian calendar has it, and only the day and month are kept from it.
        for (const QCalendar calendar : {QCalendar(), QCalendar(QCalendar::System::Julian)}) {
            d = locale.toDate(t, twoDigits, calendar);
            if (!d.isValid())
                continue;
            const QCalendar::YearMonthDay parts = calendar.partsFromDate(d);
            const QDate inCentury(century + parts.year % 100, parts.month, parts.day);
            if (inCentury.isValid())
                return inCentury;
        }
    }
    return {};
}

void DateBox::takeTyped()
{
    if (!m_edit->isModified()) {
        showValue();
        return;
    }
    m_edit->setModified(false);
    const QDate day = dateOf(m_edit->text());
    if (!day.isValid()) {
        // No date in the text: the box shows its value again, nothing moves.
        showValue();
        return;
    }
    const QTime time = m_value.isValid() ? m_value.time() : QTime(0, 0);
    setDateTime(QDateTime(day, time));
}

void DateBox::pick(QDate day)
{
    m_popup->hide();
    if (!day.isValid())
        return;
    const QTime time = m_value.isValid() ? m_value.time() : QTime(0, 0);
    setDateTime(QDateTime(day, time));
    m_edit->setFocus(Qt::PopupFocusReason);
}

void DateBox::showCalendar()
{
    if (m_value.isValid())
        m_calendar->setSelectedDate(m_value.date());
    m_popup->ensurePolished();
    m_calendar->ensurePolished();
    // The toolkit makes each day's column as wide as its name's whole pixels and margins, and
    // the name's fraction of a pixel then cuts it ("m..." for "man." in Danish): room for one
    // letter more per column keeps every name whole.
    const QFontMetrics fm(m_calendar->font());
    m_calendar->setMinimumWidth(m_calendar->minimumSizeHint().width() + 7 * fm.horizontalAdvance(QLatin1Char('M')));
    m_popup->layout()->activate();
    m_popup->adjustSize();
    const QSize size = m_popup->size();
    // Below the box, right edges aligned; kept on the screen that holds the box, above the box
    // when there is no room below.
    QPoint at = mapToGlobal(QPoint(width() - size.width(), height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateBox::showValue()
{
    const QString text = m_value.isValid() ? QLocale().toString(m_value.date(), m_format) : QString();
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_edit->setModified(false);
}

void DateBox::resizeEvent(QResizeEvent*)
{
    const int b = height();
    m_edit->setGeometry(0, 0, std::max(0, width() - b), height());
    m_button->setGeometry(std::max(0, width() - b), 0, b, height());
}

} // namespace PelmoraShell
