/*
 * Tests LWindow's message dispatch with a window that logs each overridden operation by name, then
 * sends messages through OnMessage and compares the log and the handled flag. A single table
 * drives the routing test, with a fresh window for each row so logs never carry over. Destruction
 * and the static DialogProc, when no object is bound to the handle, each get their own case.
 */
#include "app/window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records every virtual operation the dispatcher calls, in order.
class LRecordingWindow : public LWindow {
public:
    std::vector<std::string> calls;

    // Sets the protected handle directly, with no real window behind it, so the destroy test can
    // check that the handle is cleared.
    void Attach(HWND h) { m_hWnd = h; }
    void OnCreate() override { calls.push_back("OnCreate"); }
    // The comma expression logs the call first, then reports the button as handled.
    bool OnOK() override { return calls.push_back("OnOK"), true; }
    bool OnCancel() override { return calls.push_back("OnCancel"), true; }
    void OnHelp() override { calls.push_back("OnHelp"); }
    void OnUpdateUI() override { calls.push_back("OnUpdateUI"); }
    // Logs the id and notification code, so MAKELONG(3051, 1) is recorded as "OnCommand 3051 1".
    void OnCommand(UINT nId, UINT nCode) override
    {
        calls.push_back("OnCommand " + std::to_string(nId) + " " + std::to_string(nCode));
    }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
};

TEST(WindowDispatcher, RoutesEachMessageToItsOperations)
{
    struct LRow {
        UINT msg;
        WPARAM wParam;
        std::vector<std::string> calls;
        bool bHandled;
    };
    // A command whose id is not IDOK, IDCANCEL or IDM_HELP expects OnCommand followed by
    // OnUpdateUI, including id 0. Unrouted messages expect no call and an unhandled result.
    const LRow rows[] = {
        {WM_HELP, 0, {"OnHelp"}, true},
        {WM_COMMAND, IDM_HELP, {"OnHelp"}, true},
        {WM_COMMAND, IDOK, {"OnOK"}, true},
        {WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), {"OnCancel"}, true},
        {WM_COMMAND, MAKELONG(1001, 0), {"OnCommand 1001 0", "OnUpdateUI"}, true},
        {WM_COMMAND, MAKELONG(3051, 1), {"OnCommand 3051 1", "OnUpdateUI"}, true},
        {WM_COMMAND, MAKELONG(0, 0), {"OnCommand 0 0", "OnUpdateUI"}, true},
        {WM_NOTIFY, 110, {}, false},
        {WM_USER, 0, {}, false},
    };
    for (const LRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.msg) + " " + std::to_string(row.wParam));
        LRecordingWindow w;
        EXPECT_EQ(w.OnMessage(row.msg, row.wParam, 0), row.bHandled);
        EXPECT_EQ(w.calls, row.calls);
    }
}

TEST(WindowDispatcher, DestroyCallsOnDestroyThenDetaches)
{
    LRecordingWindow w;
    w.Attach(reinterpret_cast<HWND>(0x1234));
    // WM_DESTROY reports not handled even though OnDestroy runs.
    EXPECT_FALSE(w.OnMessage(WM_DESTROY, 0, 0));
    EXPECT_EQ(w.calls, std::vector<std::string>{"OnDestroy"});
    EXPECT_EQ(w.GetHandle(), nullptr);
}

TEST(WindowDispatcher, DialogProcIgnoresMessagesForOtherWindowsOrWithoutObject)
{
    // No object stored for this window (it is not even a live window): nothing is handled.
    const HWND hNone = reinterpret_cast<HWND>(0x4321);
    EXPECT_EQ(LWindow::DialogProc(hNone, WM_COMMAND, IDOK, 0), FALSE);
    // WM_INITDIALOG without an object still asks for the default focus.
    EXPECT_EQ(LWindow::DialogProc(hNone, WM_INITDIALOG, 0, 0), TRUE);
}

}  // namespace
