#pragma once
// DateBox: the main window's date box. It shows a date and time in a display format, takes a
// date typed as a whole (read when the user presses Return or leaves the box) or one picked in
// its pop-up calendar, and tells of each change of its value. The time of day stays as it was:
// the box chooses a day. A text that reads as no date is dropped and the box shows its value
// again. Unlike the toolkit's section-wise date editor it lets the user select the text and
// type a date over it.
#include <QDateTime>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

namespace PelmoraShell {

class DateBox : public QWidget {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    QDateTime dateTime() const { return m_value; }
    // Shows the value; a change is told through dateTimeChanged.
    void setDateTime(const QDateTime& value);
    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString& format);

    // The day a text stands for: the display format first, then the locale's date formats and
    // the ISO form, each read with a four-digit year as typed or a two-digit one in the century
    // of the date shown; invalid when none reads it.
    QDate dateOf(const QString& text) const;

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    QCalendarWidget* calendarWidget() const { return m_calendar; }
    // The pop-up calendar's window (shown by the button).
    QFrame* popup() const { return m_popup; }
    void showCalendar();

signals:
    void dateTimeChanged(const QDateTime& value);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void takeTyped();
    void pick(QDate day);
    void showValue();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QDateTime m_value;
    QString m_format;
};

} // namespace PelmoraShell
