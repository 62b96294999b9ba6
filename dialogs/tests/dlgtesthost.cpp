/*
 * Puts one dialog control in a window and plays its host, so that a test can drive the control
 * against a real executor. The constructor places the root and the executor in the shell state,
 * Load wires the control up, and from then on the executor's events pass through the window to the
 * control's notifier. What the control reports back is only recorded, for the test to read.
 */
#include "dialogs/tests/dlgtesthost.h"

#include "platform/com/classregistry.h"
#include "forms/tests/formstesting.h"

#include <gtest/gtest.h>

namespace dlgtest {

ApplicationFirst::ApplicationFirst()
{
    forms::testing::EnsureApplication();
}

TestHost::TestHost(std::shared_ptr<PelmoraData::Root> root)
{
    PelmoraShell::State().Root = std::move(root);
    m_executor = std::make_shared<PelmoraShell::clsExecutionTrace>();
    PelmoraShell::State().Executor = m_executor;
    m_cookie = m_executor->Events().connect(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the window at its layout's size hint, so it follows the control's own size.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
}

TestHost::~TestHost()
{
    // Disconnecting comes first because m_notifier is a bare pointer that an event could still use
    // after the control is gone.
    m_executor->Events().disconnect(m_cookie);
    // The control goes first, while the state it may reach is still in place.
    delete m_widget;
    m_dialog.reset();
    m_object.reset();
}

bool TestHost::Load(const QString& progId, TravinLib::IAppCommandPtr cmd, TravinLib::IResourcesPtr res)
{
    return Load(com::ClassRegistry::instance().create(progId), std::move(cmd), std::move(res));
}

bool TestHost::Load(com::ObjectPtr control, TravinLib::IAppCommandPtr cmd, TravinLib::IResourcesPtr res)
{
    m_object = std::move(control);
    m_dialog = std::dynamic_pointer_cast<TravinLib::IAppDialog>(m_object);
    m_widget = dynamic_cast<QWidget*>(m_object.get());
    // The same object must be both a dialog and a widget; if either cast gives null, the error is
    // raised before the object is put in the layout.
    if (!m_dialog || !m_widget)
        com::raiseVb(com::vbeTypeMismatch, QStringLiteral("TestHost"));
    m_widget->setParent(this);
    m_layout->addWidget(m_widget);
    m_dialog->setCommand(std::move(cmd));
    m_dialog->setResources(std::move(res));
    // Fetched before Ready, so events raised while the control gets ready already reach it. The
    // cast gives null for a notifier without this interface, and the handlers below then drop
    // their events.
    m_notifier = dynamic_cast<PelmoraInterfaces::IXtExecuteEvents*>(m_dialog->Notifier());
    const bool ready = m_dialog->Ready();
    if (ready)
        setWindowTitle(m_dialog->Name());
    return ready;
}

void TestHost::OnDone(bool Canceled)
{
    done << (Canceled ? QStringLiteral("Cancel") : QStringLiteral("OK"));
}

void TestHost::OnError(int32_t Number, const QString& Source, const QString& Description)
{
    errors.push_back({Number, Source, Description});
}

void TestHost::OnOperands(TravinLib::IAppCommandPtr Cmd)
{
    if (m_notifier)
        m_notifier->OnOperands(Cmd);
}

void TestHost::OnExecuted(TravinLib::IAppCommandPtr Cmd)
{
    if (m_notifier)
        m_notifier->OnExecuted(Cmd);
}

void TestHost::OnUndone(TravinLib::IAppCommandPtr Cmd)
{
    if (m_notifier)
        m_notifier->OnUndone(Cmd);
}

void TestHost::OnRedone(TravinLib::IAppCommandPtr Cmd)
{
    if (m_notifier)
        m_notifier->OnRedone(Cmd);
}

void TestHost::OnTick()
{
    if (m_notifier)
        m_notifier->OnTick();
}

QString SaveScreen(QWidget* window, const QString& form)
{
    // Resizing first lets both the check and the picture see the final layout.
    window->adjustSize();
    // What the picture shows must be whole: no control cut by the host's edge, no caption wider
    // than its control.
    EXPECT_EQ(forms::testing::CutControls(*window).join(QStringLiteral("; ")).toStdString(), "") << form.toStdString();
    return forms::testing::SavePicture(window, form);
}

} // namespace dlgtest
