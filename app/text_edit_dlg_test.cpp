/*
 * Tests EditSelected and LTextEditDlg by scripting each dialog as it opens. Each LDialogScript
 * action runs against the dialog that is on screen, in order. Then records what that dialog showed
 * into g_shown before acting, so tests can check the caption, text and selection at opening. The
 * fixture builds a host window holding a two-column report list, and Fill lists a ToneDefinition's
 * rows the way the main window does. The tests check the stored values, the row texts, the label
 * line's layout, the preview line and when RunModal may open again.
 */
#include "app/text_edit_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "model/param_code.h"
#include "platform/qt/qt_platform.h"

namespace {

using Action = LDialogScript::Action;

// What each dialog showed when it opened.
struct LShown {
    QString caption;
    QString text;
    // True when the edit box's selection is its whole text, so the first key typed replaces it.
    bool bAllSelected;
};
// Cleared in SetUp; entries follow the order in which the dialogs opened, so index 1 is the second
// dialog.
std::vector<LShown> g_shown;

// Recording comes before act, so each entry holds the dialog as it opened, before any typing or
// closing.
Action Then(std::function<void(QDialog*)> act)
{
    return [act](QDialog* d) {
        auto* pEdit = d->findChild<QLineEdit*>();
        g_shown.push_back({d->windowTitle(), pEdit->text(), pEdit->selectedText() == pEdit->text()});
        act(d);
    };
}

// Clicks every button whose text equals label; because it goes through Then, the dialog is still
// recorded in g_shown.
Action ClickButton(const QString& label)
{
    return Then([label](QDialog* d) {
        for (QPushButton* pButton : d->findChildren<QPushButton*>()) {
            if (pButton->text() == label)
                QTest::mouseClick(pButton, Qt::LeftButton);
        }
    });
}

// The host window needs no behaviour of its own, only a parent for the list and the dialogs.
LRESULT HostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

class TextEditDlgTest : public ::testing::Test {
protected:
    // Runs once for the suite; the class registered here is the one SetUp creates each host from.
    static void SetUpTestSuite()
    {
        PrepareWindowTests();
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = L"EditHost";
        RegisterClassW(&wc);
    }

    void SetUp() override
    {
        g_shown.clear();
        // The list fills the host's client area, so FitAndPlace finds the row on screen and can
        // place the dialog clear of it.
        m_hHost = CreateWindowExW(0, L"EditHost", L"Host", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 240, 300,
                                  nullptr, nullptr, g_hInstance, nullptr);
        ShowWindow(m_hHost, SW_SHOW);
        RECT rc{};
        GetClientRect(m_hHost, &rc);
        m_hList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0,
                                  rc.right, rc.bottom, m_hHost, reinterpret_cast<HMENU>(110), g_hInstance, nullptr);
        // Column 0 holds the label and column 1 the value; RowValue reads column 1.
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = 150;
        SendMessageW(m_hList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        col.iSubItem = 1;
        SendMessageW(m_hList, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    }

    void TearDown() override
    {
        DestroyWindow(m_hHost);
        // Posted deletions run here, so one test's dialog widgets are gone before the next test
        // starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The rows of the definition, as the main window lists them; the given rows selected.
    void Fill(std::initializer_list<int> selected)
    {
        SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
        for (ParamCode code : VisibleParams(m_def)) {
            wchar_t szLabel[kParamTextSize];
            wchar_t szValue[kParamTextSize];
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            // Appends at the current count; the index LVM_INSERTITEMW returns then names the row
            // whose value column is set.
            item.iItem = static_cast<int>(SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0));
            item.pszText = FormatParamLabel(m_def, code, szLabel);
            // Each row carries its ParamCode, and EditSelected reads it back for that row.
            item.lParam = static_cast<LPARAM>(code);
            item.iItem = static_cast<int>(SendMessageW(m_hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            item.mask = LVIF_TEXT;
            item.iSubItem = 1;
            item.pszText = FormatParamValue(m_def, code, szValue);
            SendMessageW(m_hList, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Rows are selected only after all of them exist, so every index in selected must be below
        // the row count.
        for (int nRow : selected) {
            LVITEMW state{};
            state.state = LVIS_SELECTED;
            state.stateMask = LVIS_SELECTED;
            SendMessageW(m_hList, LVM_SETITEMSTATE, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&state));
        }
    }

    std::wstring RowValue(int nRow) const
    {
        wchar_t buffer[kParamTextSize];
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = nRow;
        item.iSubItem = 1;
        item.pszText = buffer;
        item.cchTextMax = kParamTextSize;
        SendMessageW(m_hList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }

    HWND m_hHost = nullptr;
    HWND m_hList = nullptr;
    ToneDefinition m_def;
};

TEST_F(TextEditDlgTest, OneRowTakesTheTypedNumber)
{
    Fill({0});
    // The text typed replaces the preselected "1000.00Hz" and Enter closes with OK.
    LDialogScript script({Then(TypeAndEnter(QStringLiteral("523.25")))});
    EXPECT_TRUE(EditSelected(m_hList, m_def));
    EXPECT_DOUBLE_EQ(m_def.dStartFreq[0], 523.25);
    EXPECT_EQ(RowValue(0), L"523.25Hz");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, QStringLiteral("Sine 1 Frequency"));
    EXPECT_EQ(g_shown[0].text, QStringLiteral("1000.00Hz"));
    EXPECT_TRUE(g_shown[0].bAllSelected);
    EXPECT_EQ(SendMessageW(m_hList, LVM_GETITEMSTATE, 0, LVIS_SELECTED), static_cast<LRESULT>(LVIS_SELECTED))
        << "the selection stays";
}

TEST_F(TextEditDlgTest, OkWithoutChangeStoresWhatTheRowShows)
{
    // OK without typing leaves EM_GETMODIFY at zero, so the buffer keeps the formatted "440.13Hz".
    // StoreTypedParam parses that text, so 440.126 is stored as 440.13.
    m_def.dStartFreq[0] = 440.126;
    Fill({0});
    LDialogScript script({ClickButton(QStringLiteral("OK"))});
    EXPECT_TRUE(EditSelected(m_hList, m_def));
    EXPECT_DOUBLE_EQ(m_def.dStartFreq[0], 440.13);
    EXPECT_EQ(RowValue(0), L"440.13Hz");
}

TEST_F(TextEditDlgTest, CancelAtTheFirstRowChangesNothing)
{
    m_def.bToneCount = 3;
    Fill({0, 1, 2});
    const ToneDefinition before = m_def;
    // EditSelected breaks at the first Cancel, so the second action never runs and the definition
    // matches byte for byte.
    LDialogScript script({Then(PressEscape()), Then(PressEscape())});
    EXPECT_FALSE(EditSelected(m_hList, m_def));
    EXPECT_EQ(std::memcmp(&before, &m_def, sizeof m_def), 0);
    EXPECT_EQ(script.DialogsSeen(), 1);
}

TEST_F(TextEditDlgTest, OkThenCancelOverThreeRowsKeepsTheFirstAndNeverOffersTheThird)
{
    m_def.bToneCount = 3;
    m_def.dStartFreq[1] = 2000.0;
    Fill({0, 1, 2});
    // The third action is never used: the Cancel on row 1 ends the loop before row 2 is offered.
    LDialogScript script({Then(TypeAndEnter(QStringLiteral("500"))), ClickButton(QStringLiteral("Cancel")),
                          Then(TypeAndEnter(QStringLiteral("700")))});
    EXPECT_TRUE(EditSelected(m_hList, m_def));
    EXPECT_DOUBLE_EQ(m_def.dStartFreq[0], 500.0);
    EXPECT_DOUBLE_EQ(m_def.dStartFreq[1], 2000.0);
    EXPECT_DOUBLE_EQ(m_def.dStartFreq[2], 1000.0);
    EXPECT_EQ(RowValue(0), L"500.00Hz");
    EXPECT_EQ(RowValue(1), L"2000.00Hz");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].caption, QStringLiteral("Sine 2 Frequency"));
}

// The caption is the row's label, shown again as a line above the text box, whole whatever the
// desktop's title bar cuts: a long one widens the dialog and its text box, a short one leaves the
// template's width; the buttons keep their size. A screen reader names the box after the label.
TEST_F(TextEditDlgTest, TheLabelLineShowsTheWholeCaption)
{
    // One entry per dialog: its width, the edit box's width and OK's size.
    struct LSize {
        int nDialog;
        int nEdit;
        QSize okSize;
    };
    std::vector<LSize> sizes;
    auto measure = [&](QDialog* d) {
        auto* pEdit = d->findChild<QLineEdit*>();
        auto* pLabel = qobject_cast<QLabel*>(GetWindowWidget(GetDlgItem(GetWidgetWindow(d), IDC_VALUE_LABEL)));
        EXPECT_NE(pLabel, nullptr);
        if (pLabel != nullptr) {
            EXPECT_EQ(pLabel->text(), d->windowTitle());
            EXPECT_GE(pLabel->width(), pLabel->fontMetrics().horizontalAdvance(pLabel->text()));
            EXPECT_TRUE(d->rect().contains(pLabel->geometry())) << "inside the dialog";
            EXPECT_LE(pLabel->geometry().bottom(), pEdit->y()) << "above the text box";
            EXPECT_EQ(pLabel->buddy(), pEdit);
        }
        EXPECT_EQ(pEdit->accessibleName(), d->windowTitle());
        QPushButton* pOk = d->findChildren<QPushButton*>().front();
        EXPECT_TRUE(d->rect().contains(pOk->geometry()));
        sizes.push_back({d->width(), pEdit->width(), pOk->size()});
        PressEscape()(d);
    };
    // Without PreviewFor there is no preview line; the label line and the width fitting still run.
    wchar_t buffer[kParamTextSize] = L"1";
    // Longer than the template's width in any usual font, and shorter than it.
    for (LPCWSTR pszCaption : {L"Sine 16 Start Right Frequency, a label twice as long as any row's", L"F"}) {
        LTextEditDlg dlg(buffer, pszCaption);
        LDialogScript script({Then(measure)});
        dlg.RunModal(m_hHost, kTextEditDlgName);
    }
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_GT(sizes[0].nDialog, sizes[1].nDialog);
    // FitAndPlace adds the same growth to the edit box as to the dialog. The short caption leaves
    // the template's width, so the difference between the two runs is the growth.
    EXPECT_EQ(sizes[0].nEdit - sizes[1].nEdit, sizes[0].nDialog - sizes[1].nDialog) << "the text box grows along";
    EXPECT_EQ(sizes[0].okSize, sizes[1].okSize);
    EXPECT_EQ(g_shown[0].caption, "Sine 16 Start Right Frequency, a label twice as long as any row's");
}

// While the user types, the line under the box says what OK would store, through the same parse
// and format as the row; OK then stores exactly that, and Cancel nothing. A frequency the output
// cannot carry (0 Hz, half the rate and above) is refused: the line says so and OK keeps the value.
TEST_F(TextEditDlgTest, ThePreviewShowsWhatTheTextGives)
{
    struct LCase {
        QString typed;
        QString gives;
        QString row;  // after OK
    };
    // kSampleRate / 2 is the first frequency refused. The 0.68 case lies above it, and the last
    // case lies 1 Hz below it.
    const QString half = QString::number(kSampleRate / 2);
    const QString refused = "keeps 1000.00Hz: above 0 and below " + half + "Hz only";
    // "1kHz" gives 1.00Hz, per these expectations, so the suffix does not scale the number. "abc",
    // half the rate and above are refused, and the row keeps 1000.00Hz.
    const LCase cases[] = {
        {"1kHz", "gives 1.00Hz", "1.00Hz"},
        {"523.251", "gives 523.25Hz", "523.25Hz"},
        {"abc", refused, "1000.00Hz"},
        {half, refused, "1000.00Hz"},
        {QString::number(kSampleRate * 0.68), refused, "1000.00Hz"},
        {QString::number(kSampleRate / 2 - 1), "gives " + QString::number(kSampleRate / 2 - 1) + ".00Hz",
         QString::number(kSampleRate / 2 - 1) + ".00Hz"},
    };
    for (const LCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case starts from the default definition, so the preview reads "gives 1000.00Hz"
        // before any typing.
        m_def = ToneDefinition{};
        Fill({0});
        QString before;
        QString after;
        LDialogScript script({Then([&](QDialog* d) {
            auto* pPreview = qobject_cast<QLabel*>(GetWindowWidget(GetDlgItem(GetWidgetWindow(d), IDC_VALUE_PREVIEW)));
            ASSERT_NE(pPreview, nullptr);
            before = pPreview->text();
            // Typing goes to the focused edit box with all of its text selected, so c.typed
            // replaces the old text whole. Each key's EN_CHANGE updates the preview.
            QTest::keyClicks(d->focusWidget(), c.typed);
            after = pPreview->text();
            EXPECT_EQ(d->findChild<QLineEdit*>()->accessibleDescription(), after) << "read out with the box";
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        })});
        EXPECT_TRUE(EditSelected(m_hList, m_def));
        EXPECT_EQ(before, "gives 1000.00Hz");
        EXPECT_EQ(after, c.gives);
        EXPECT_EQ(QString::fromStdWString(RowValue(0)), c.row) << "OK stores what it said";
        wchar_t szStored[kParamTextSize];
        // The definition itself, formatted again, must match the row, so the row shows what was
        // stored and not just what the preview said.
        EXPECT_EQ(QString::fromWCharArray(FormatParamValue(m_def, PC_START_FREQ, szStored)), c.row);
    }
    m_def = ToneDefinition{};
    Fill({0});
    // Escape after typing "50" is Cancel: nothing is stored, and EditSelected reports no
    // acceptance.
    LDialogScript script({Then([](QDialog* d) {
        QTest::keyClicks(d->focusWidget(), QStringLiteral("50"));
        PressEscape()(d);
    })});
    EXPECT_FALSE(EditSelected(m_hList, m_def));
    EXPECT_DOUBLE_EQ(m_def.dStartFreq[0], 1000.0);
}

TEST_F(TextEditDlgTest, NoSelectionOpensNoDialog)
{
    // No selected row means the loop opens nothing and returns false. processEvents lets any stray
    // dialog appear before the count.
    Fill({});
    LDialogScript script({Then(PressEscape())});
    EXPECT_FALSE(EditSelected(m_hList, m_def));
    QCoreApplication::processEvents();
    EXPECT_EQ(script.DialogsSeen(), 0);
}

TEST_F(TextEditDlgTest, OneObjectRunsAgainAfterClosingButNotWhileOpen)
{
    // One buffer serves all three runs, so each run shows what the previous one left in it.
    wchar_t buffer[kParamTextSize];
    std::wcscpy(buffer, L"start");
    LTextEditDlg dlg(buffer, L"Caption");
    bool bNestedResult = true;
    LDialogScript script({
        Then(TypeAndEnter(QStringLiteral("abc"))),
        Then([&](QDialog* d) {
            // m_hWnd is still set while the dialog is open, so this nested call returns false
            // without opening a second dialog.
            bNestedResult = dlg.RunModal(m_hHost, kTextEditDlgName);  // already on screen
            PressEscape()(d);
        }),
        Then(TypeAndEnter(QString(300, QLatin1Char('7')))),
    });
    EXPECT_TRUE(dlg.RunModal(m_hHost, kTextEditDlgName));
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(dlg.GetHandle(), nullptr) << "closing detaches";

    // This second run is closed by the nested action's Escape, so it returns false and the buffer
    // keeps "abc".
    EXPECT_FALSE(dlg.RunModal(m_hHost, kTextEditDlgName));
    EXPECT_FALSE(bNestedResult);
    EXPECT_STREQ(buffer, L"abc") << "Cancel leaves the buffer alone";
    EXPECT_EQ(g_shown.size(), 2u) << "no second dialog while one is open";

    EXPECT_TRUE(dlg.RunModal(m_hHost, L"ltexteditdlg")) << "template names match without regard to case";
    EXPECT_EQ(std::wcslen(buffer), 259u) << "at most 259 characters are taken";
    EXPECT_EQ(g_shown[2].caption, QStringLiteral("Caption"));
    EXPECT_EQ(g_shown[2].text, QStringLiteral("abc"));

    // FindResourceW fails, no dialog opens, and the result is not IDOK, so RunModal returns false.
    EXPECT_FALSE(dlg.RunModal(m_hHost, L"NoSuchDialog")) << "a missing template counts as Cancel";
}

}  // namespace
