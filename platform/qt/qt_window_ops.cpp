// The window operations of the Qt half of the platform layer: the widgets behind new windows,
// geometry, texts, message boxes, icons and brushes.
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>

#include "platform/qt/qt_dialog.h"
#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_list_view.h"
#include "platform/qt/qt_status_line.h"
#include "platform/qt/qt_top_level.h"
#include "platform/base/ascii_case.h"
#include "platform/windows/window_registry.h"

namespace {

// The stock white brush is the only brush; a brush handle is a pointer to one of these.
struct LBrush {
    COLORREF color;
};
LBrush g_WhiteBrush{0x00FFFFFFu};

// COLORREF keeps red in the low byte, then green, then blue; 0x000000FF gives (255, 0, 0).
QColor ColorFrom(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Any coordinate or size left as CW_USEDEFAULT takes the given default.
int Default(int n, int nDefault)
{
    return n == CW_USEDEFAULT ? nDefault : n;
}

}  // namespace

// ---- conversions

QString QStringFromWide(LPCWSTR psz)
{
    return psz == nullptr ? QString() : QString::fromWCharArray(psz);
}

QString QStringFromWide(const std::wstring& s)
{
    return QString::fromStdWString(s);
}

std::wstring WideFromQString(const QString& s)
{
    return s.toStdWString();
}

// Returns the characters copied, without the terminator, which is always written; "hello" into
// cchMax 4 gives "hel" and 3. A null buffer or cchMax 0 writes nothing.
int CopyToBuffer(const QString& s, LPWSTR pBuffer, int cchMax)
{
    if (pBuffer == nullptr || cchMax <= 0)
        return 0;
    const std::wstring w = WideFromQString(s);
    const int n = std::min(static_cast<int>(w.size()), cchMax - 1);
    std::copy(w.begin(), w.begin() + n, pBuffer);
    pBuffer[n] = L'\0';
    return n;
}

// ---- widgets behind windows

QWidget* GetClientContainer(HWND hWnd)
{
    // A top-level window's children go into its client area, under the bars, not into the whole
    // window widget.
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (auto* pTop = qobject_cast<LQtTopLevel*>(pWidget))
        return pTop->Client();
    return pWidget;
}

QWidget* GetOwnerWidget(HWND hWnd)
{
    // The top-level widget holding the window, used as Qt parent of dialogs and message boxes;
    // null for a null or dead handle.
    QWidget* pWidget = GetWindowWidget(hWnd);
    return pWidget != nullptr ? pWidget->window() : nullptr;
}

void CreateNativeWindow(HWND hWnd, const CREATESTRUCTW& cs)
{
    const std::wstring className = GetWindowClassName(hWnd);
    if (AsciiEqualNoCase(className, kMenuBarClassName))
        return;  // SHCreateMenuBar makes its object
    const DWORD dwStyle = static_cast<DWORD>(cs.style);
    const QString text = QStringFromWide(cs.lpszName);
    QWidget* pWidget = nullptr;

    // Only a top-level parent takes a status line; a status class under any other parent falls to
    // the branches below.
    auto* pParentTop = qobject_cast<LQtTopLevel*>(GetWindowWidget(cs.hwndParent));
    if (AsciiEqualNoCase(className, STATUSCLASSNAMEW) && pParentTop != nullptr) {
        auto* pLine = new LQtStatusLine(text, pParentTop);
        pParentTop->AddStatusLine(pLine);
        pLine->setVisible((dwStyle & WS_VISIBLE) != 0);
        pWidget = pLine;
    } else if ((dwStyle & WS_CHILD) != 0 && cs.hwndParent != nullptr) {
        QWidget* pContainer = GetClientContainer(cs.hwndParent);
        // With no parent widget the window gets no widget, and no native object is stored for it.
        if (pContainer == nullptr)
            return;
        if (AsciiEqualNoCase(className, WC_LISTVIEWW)) {
            pWidget = new LQtListView(hWnd, dwStyle, pContainer);
        } else if (AsciiEqualNoCase(className, kEditClassName)) {
            auto* pEdit = new QLineEdit(text, pContainer);
            if ((dwStyle & WS_BORDER) == 0)
                pEdit->setFrame(false);
            const int nId = GetWindowChildId(hWnd);
            // textChanged fires for programmatic changes as well as typing, so both send
            // EN_CHANGE. The parent is looked up when the text changes, and the edit as context
            // drops the connection once the edit is gone.
            QObject::connect(pEdit, &QLineEdit::textChanged, pEdit, [hWnd, nId] {
                // wParam carries the id in the low word and the notification in the high word; id
                // 1001 gives low 1001, high EN_CHANGE.
                SendMessageW(GetParent(hWnd), WM_COMMAND, MAKELONG(static_cast<WORD>(nId), EN_CHANGE),
                             reinterpret_cast<LPARAM>(hWnd));
            });
            pWidget = pEdit;
        } else if (AsciiEqualNoCase(className, kButtonClassName)) {
            auto* pButton = new QPushButton(text, pContainer);
            // The button cannot become the dialog's default when it has focus, so Enter does not
            // click it.
            pButton->setAutoDefault(false);
            const int nId = GetWindowChildId(hWnd);
            QObject::connect(pButton, &QPushButton::clicked, pButton, [hWnd, nId] {
                SendMessageW(GetParent(hWnd), WM_COMMAND, MAKELONG(static_cast<WORD>(nId), BN_CLICKED),
                             reinterpret_cast<LPARAM>(hWnd));
            });
            pWidget = pButton;
        } else if (AsciiEqualNoCase(className, kStaticClassName)) {
            pWidget = new QLabel(text, pContainer);
        } else {
            pWidget = new QWidget(pContainer);
        }
        // Child coordinates left as CW_USEDEFAULT become 0, so the child starts at the container's
        // corner with no size.
        const QRect rc(Default(cs.x, 0), Default(cs.y, 0), Default(cs.cx, 0), Default(cs.cy, 0));
        pWidget->setGeometry(rc);
        // A child made exactly over the client area keeps covering it when the window is resized.
        if (rc.topLeft() == QPoint(0, 0) && rc.size() == pContainer->size() && !rc.isEmpty())
            pWidget->setProperty(kFillsClientProperty, true);
        pWidget->setVisible((dwStyle & WS_VISIBLE) != 0);
        pWidget->setEnabled((dwStyle & WS_DISABLED) == 0);
    } else if (AsciiEqualNoCase(className, kDialogClassName)) {
        // The owner's top-level widget as Qt parent keeps the dialog with its owner; no owner
        // gives a parentless dialog.
        pWidget = new LQtDialog(hWnd, GetOwnerWidget(cs.hwndParent));
        pWidget->setWindowTitle(text);
    } else {
        auto* pTop = new LQtTopLevel(hWnd);
        pWidget = pTop;
        // The title is never set empty; a single space stands in for none.
        pTop->setWindowTitle(text.isEmpty() ? QStringLiteral(" ") : text);
        WNDCLASSW wc{};
        // The class's icon handle is a QIcon pointer made by LoadIconW. Only the stock white brush
        // yields a background colour.
        GetWindowClass(hWnd, &wc);
        if (auto* pIcon = reinterpret_cast<QIcon*>(wc.hIcon))
            pTop->setWindowIcon(*pIcon);
        COLORREF color = 0;
        if (GetBrushColor(wc.hbrBackground, &color)) {
            QPalette palette = pTop->Client()->palette();
            palette.setColor(QPalette::Window, ColorFrom(color));
            pTop->Client()->setPalette(palette);
            pTop->Client()->setAutoFillBackground(true);
        }
        pTop->resize(Default(cs.cx, kDefaultWindowWidth), Default(cs.cy, kDefaultWindowHeight));
        // The window moves only when both coordinates are given; otherwise the desktop places it.
        if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT)
            pTop->move(cs.x, cs.y);
        pTop->LayOut();
        if ((dwStyle & WS_VISIBLE) != 0) {
            // Shown once creation is over, as a window created visible is.
            QTimer::singleShot(0, pTop, [hWnd] {
                if ((GetWindowStyle(hWnd) & WS_VISIBLE) != 0)
                    ShowWindow(hWnd, SW_SHOW);
            });
        }
    }
    // The handle is stored as an integer property, which GetWidgetWindow reads back.
    pWidget->setProperty(kWindowProperty, QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hWnd))));
    SetWindowNative(hWnd, static_cast<QObject*>(pWidget));
}

void DestroyNativeWindow(HWND hWnd)
{
    // The native object is cleared at once, so lookups made during teardown find no widget.
    StopListening(hWnd);
    QObject* pObject = GetWindowObject(hWnd);
    SetWindowNative(hWnd, nullptr);
    if (pObject == nullptr)
        return;
    // The widget may be inside one of its own signals (a button's click ended the dialog), so it
    // goes away from the event loop; until then it is hidden and silent.
    pObject->blockSignals(true);
    // A running dialog ends with the result it already had, so its modal loop returns.
    if (auto* pDialog = qobject_cast<LQtDialog*>(pObject))
        pDialog->End(pDialog->Result());
    if (auto* pWidget = qobject_cast<QWidget*>(pObject)) {
        // With the property cleared, GetWidgetWindow maps the widget to null, for example for
        // GetForegroundWindow.
        pWidget->setProperty(kWindowProperty, QVariant());
        pWidget->hide();
    }
    pObject->deleteLater();
}

// ---- geometry and texts

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    const DWORD dwStyle = GetWindowStyle(hWnd);
    // The previous visibility comes from the style, not the widget. Any command but SW_HIDE shows
    // the window.
    const BOOL bWasVisible = (dwStyle & WS_VISIBLE) != 0 ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG_PTR>(dwStyle & ~WS_VISIBLE));
        pWidget->hide();
    } else {
        SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG_PTR>(dwStyle | WS_VISIBLE));
        pWidget->show();
        // Only a visible top-level window with a non-empty title is announced through
        // ListenForOtherInstances.
        if (pWidget->isWindow() && GetParent(hWnd) == nullptr && !GetWindowTitle(hWnd).empty())
            ListenForOtherInstances(hWnd);
    }
    return bWasVisible;
}

BOOL UpdateWindow(HWND hWnd)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    pWidget->update();
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr || lpRect == nullptr)
        return FALSE;
    // Layer screen coordinates: the origin is the first place of the child's top-level window.
    QWidget* pTop = pWidget->window();
    auto* pTopLevel = qobject_cast<LQtTopLevel*>(pTop);
    const QPoint origin = pTopLevel != nullptr ? pTopLevel->Origin() : QPoint(0, 0);
    // With the top level first shown at (100, 50) and now at (130, 50), a child at (10, 20) inside
    // it starts at 130 − 100 + 10 = 40 across.
    const QPoint topLeft = pWidget->isWindow() ? pWidget->pos() - origin
                                               : pTop->pos() - origin + pWidget->mapTo(pTop, QPoint(0, 0));
    *lpRect = {topLeft.x(), topLeft.y(), topLeft.x() + pWidget->width(), topLeft.y() + pWidget->height()};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr || lpRect == nullptr)
        return FALSE;
    QSize size = pWidget->size();
    // A top level's client size leaves out the bars and the status line, after a layout.
    if (auto* pTop = qobject_cast<LQtTopLevel*>(pWidget)) {
        pTop->LayOut();
        size = pTop->Client()->size();
    } else if (auto* pFrame = qobject_cast<QFrame*>(pWidget)) {
        const int nFrame = pFrame->frameWidth();
        size -= QSize(2 * nFrame, 2 * nFrame);
    }
    *lpRect = {0, 0, size.width(), size.height()};
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    // A top level's coordinates are relative to the layer's origin; a child's are relative to its
    // container.
    QPoint pos(x, y);
    if (auto* pTop = qobject_cast<LQtTopLevel*>(pWidget))
        pos += pTop->Origin();
    // Moving to where the window is already would pin a top-level window that the desktop has
    // not placed yet, so only a real move moves.
    if (pos != pWidget->pos())
        pWidget->move(pos);
    // Negative sizes become 0, but SetWindowBounds records the values as passed.
    pWidget->resize(std::max(nWidth, 0), std::max(nHeight, 0));
    if (auto* pTop = qobject_cast<LQtTopLevel*>(pWidget))
        pTop->LayOut();
    SetWindowBounds(hWnd, {x, y, nWidth, nHeight});
    if (bRepaint)
        pWidget->update();
    return TRUE;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // The window procedure handles WM_SETTEXT, and null becomes an empty text. A window's title is
    // then read back from what it stored.
    const LRESULT r = SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString != nullptr ? lpString : L""));
    if (QWidget* pWidget = GetWindowWidget(hWnd)) {
        if (pWidget->isWindow())
            pWidget->setWindowTitle(QStringFromWide(GetWindowTitle(hWnd)));
    }
    return r != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    if (lpString == nullptr || nMaxCount <= 0)
        return 0;
    // The buffer is emptied first, so every early return leaves an empty string.
    lpString[0] = L'\0';
    if (!IsWindow(hWnd))
        return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

// ---- message boxes, icons, brushes

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    EnsureQtPlatform();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon sits in bits 0xF0 and the buttons in 0x0F. Any button type other than OK/Cancel
    // shows a single OK.
    switch (uType & 0xF0u) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    const bool bCancel = (uType & 0x0Fu) == MB_OKCANCEL;
    // The box is a child of the owner and may be deleted with it during the modal run; the
    // QPointer then holds null, and the delete below does nothing.
    QPointer<QMessageBox> pBox = new QMessageBox(icon, QStringFromWide(lpCaption), QStringFromWide(lpText),
                                                 bCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                                                 GetOwnerWidget(hWnd));
    pBox->setEscapeButton(bCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    const int nAnswer = RunModal([&pBox] { return pBox->exec(); });
    delete pBox.data();
    // Only Cancel, or Escape where there is a Cancel, gives IDCANCEL; everything else is IDOK.
    return nAnswer == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

bool LoadBitmapImage(HINSTANCE hInstance, int nId, QImage* pImage)
{
    // Ids outside 16 bits cannot be passed as an integer resource name.
    if (nId < 0 || nId > 0xFFFF)
        return false;
    HRSRC hRes = FindResourceW(hInstance, MAKEINTRESOURCEW(static_cast<WORD>(nId)), RT_BITMAP);
    const auto* pData = static_cast<const uchar*>(LoadResource(hInstance, hRes));
    if (pData == nullptr)
        return false;
    return pImage->loadFromData(pData, static_cast<int>(SizeofResource(hInstance, hRes)), "BMP");
}

QIcon* LoadCachedIcon(HINSTANCE hInstance, LPCWSTR lpName)
{
    HRSRC hRes = FindResourceW(hInstance, lpName, RT_GROUP_ICON);
    const auto* pData = static_cast<const uchar*>(LoadResource(hInstance, hRes));
    if (pData == nullptr)
        return nullptr;
    // One icon object per resource for the whole run, as icon handles of resources are shared.
    // Never destroyed, so that the icons stay reachable for the whole process.
    static auto* s_pIcons = new std::map<HRSRC, QIcon*>();
    // The first lookup of a resource inserts a null entry, which the block below fills.
    QIcon*& pIcon = (*s_pIcons)[hRes];
    if (pIcon == nullptr) {
        QByteArray bytes(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(SizeofResource(hInstance, hRes)));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Every picture of the .ico file, so that the desktop can pick the size it needs.
        QImageReader reader(&buffer, "ICO");
        QIcon icon;
        for (int i = 0; i < reader.imageCount(); ++i) {
            // Decoding stops at the first picture that cannot be reached; null pictures are
            // skipped. An icon with no pictures is still cached.
            if (!reader.jumpToImage(i))
                break;
            const QImage image = reader.read();
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        pIcon = new QIcon(icon);
    }
    return pIcon;
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    EnsureQtPlatform();
    return reinterpret_cast<HICON>(LoadCachedIcon(hInstance, lpIconName));
}

HGDIOBJ GetStockObject(int i)
{
    // WHITE_BRUSH is the only stock object; any other index gives null.
    return i == WHITE_BRUSH ? static_cast<HGDIOBJ>(&g_WhiteBrush) : nullptr;
}

bool GetBrushColor(HBRUSH hBrush, COLORREF* pColor)
{
    // Only the stock white brush has a known colour; any other handle, null included, gives false
    // and leaves the colour untouched.
    if (reinterpret_cast<LBrush*>(hBrush) != &g_WhiteBrush)
        return false;
    *pColor = g_WhiteBrush.color;
    return true;
}

void InitCommonControls()
{
    // The built-in control classes are registered by EnsureQtPlatform.
    EnsureQtPlatform();
}

// ---- other processes

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    EnsureQtPlatform();
    // Local top-level windows are searched first, the class case-insensitively and the title
    // exactly; a null argument matches anything.
    for (HWND hWnd : GetTopLevelWindows()) {
        if ((lpClassName == nullptr || AsciiEqualNoCase(GetWindowClassName(hWnd), lpClassName))
            && (lpWindowName == nullptr || GetWindowTitle(hWnd) == lpWindowName))
            return hWnd;
    }
    // Other processes are searched only when both class and title are given.
    if (lpClassName == nullptr || lpWindowName == nullptr)
        return nullptr;
    return FindRemoteWindow(lpClassName, lpWindowName);
}

BOOL SetForegroundWindow(HWND hWnd)
{
    bool bRaised = false;
    // When RaiseRemoteWindow handles the handle, its result decides. Otherwise the local window is
    // restored and brought forward.
    if (RaiseRemoteWindow(hWnd, &bRaised))
        return bRaised ? TRUE : FALSE;
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    QWidget* pTop = pWidget->window();
    // Only the minimised bit is cleared, so a maximised window stays maximised.
    pTop->setWindowState(pTop->windowState() & ~Qt::WindowMinimized);
    pTop->show();
    pTop->raise();
    pTop->activateWindow();
    return TRUE;
}

HWND GetForegroundWindow()
{
    // Null when no window is active or the active one stands for no window.
    return GetWidgetWindow(QApplication::activeWindow());
}
