/*
 * Implements the open and save file dialogs and the dropping of files on a window, on top of Qt.
 * RunFileDialog maps the OPENFILENAMEW fields onto a QFileDialog, runs it as a modal loop and
 * copies the first chosen name back into the caller's buffer. DragAcceptFiles installs at most one
 * LDropTarget event filter on a window's top-level widget. On a drop of local files, that filter
 * sends WM_DROPFILES with a heap LDropList as the HDROP. DragQueryFileW reads that list, and
 * DragFinish frees it.
 */
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/wide_text.h"
#include "platform/qt/qt_internal.h"

namespace {

// A name as Qt gives it, as the platform's wide file name (the bytes Qt would open).
std::wstring WideFromQtFileName(const QString& name)
{
    // Goes through the bytes Qt would hand to the file system, the same form that FileNameFromWide
    // gives back in RunFileDialog.
    return WideFromFileName(QFile::encodeName(name).toStdString());
}

// The local files a drag carries; empty when it carries anything else as well.
std::vector<std::wstring> LocalFiles(const QMimeData* pData)
{
    std::vector<std::wstring> files;
    if (pData == nullptr || !pData->hasUrls())
        return files;
    for (const QUrl& url : pData->urls()) {
        // One URL that is not a local file empties the whole result, so a mixed drag is refused as
        // a whole rather than delivered in part.
        if (!url.isLocalFile())
            return {};
        files.push_back(WideFromQtFileName(url.toLocalFile()));
    }
    return files;
}

// What an HDROP stands for: the names of one drop, alive until DragFinish.
struct LDropList {
    std::vector<std::wstring> files;
};

// The object name of a window's drop target, by which DragAcceptFiles finds it again.
constexpr char kDropTargetName[] = "vtDropTarget";

// Takes the drags and drops of local files on one top-level widget and sends WM_DROPFILES.
class LDropTarget final : public QObject {
public:
    LDropTarget(HWND hWnd, QWidget* pWidget) : QObject(pWidget), m_hWnd(hWnd)
    {
        setObjectName(QLatin1String(kDropTargetName));
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* pDrag = static_cast<QDropEvent*>(pEvent);
            // Both enter and move decide acceptance, and returning true keeps the widget itself
            // from handling the drag.
            if (!LocalFiles(pDrag->mimeData()).empty())
                pDrag->acceptProposedAction();
            else
                pDrag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            std::vector<std::wstring> files = LocalFiles(pDrop->mimeData());
            if (files.empty()) {
                pDrop->ignore();
                return true;
            }
            pDrop->acceptProposedAction();
            // Once the drop has returned to the program the files came from: a box the window
            // shows about them must not hold that program up.
            QTimer::singleShot(0, this, [hWnd = m_hWnd, files = std::move(files)] {
                // The LDropList now belongs to the receiver and lives until it calls DragFinish.
                SendMessageW(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(new LDropList{files}), 0);
            });
            return true;
        }
        default:
            return QObject::eventFilter(pWatched, pEvent);
        }
    }

private:
    HWND m_hWnd;
};

// The Qt name filters of a filter list of pairs ("name\0patterns\0...\0").
QStringList NameFilters(LPCWSTR pszFilter)
{
    QStringList filters;
    if (pszFilter == nullptr)
        return filters;
    // For example, L"Sounds\0*.wav;*.ogg\0\0" gives "Sounds (*.wav *.ogg)", and the loop then
    // stops at the empty name that ends the list.
    for (const wchar_t* p = pszFilter; *p != L'\0';) {
        const QString name = QString::fromWCharArray(p);
        p += name.size() + 1;
        const QString patterns = QString::fromWCharArray(p);
        p += patterns.size() + 1;
        filters << name + QLatin1String(" (") + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '))
                       + QLatin1Char(')');
        if (patterns.isEmpty())
            break;
    }
    return filters;
}

BOOL RunFileDialog(OPENFILENAMEW* lpofn, bool bSave)
{
    // A missing or zero-size buffer fails before any dialog is made.
    if (lpofn == nullptr || lpofn->lpstrFile == nullptr || lpofn->nMaxFile == 0)
        return FALSE;
    EnsureQtPlatform();
    // Held through a QPointer because something run during the modal loop may delete the dialog;
    // the check after the loop treats that as a cancel.
    QPointer<QFileDialog> pDialog = new QFileDialog(GetOwnerWidget(lpofn->hwndOwner));
    if (lpofn->lpstrTitle != nullptr)
        pDialog->setWindowTitle(QStringFromWide(lpofn->lpstrTitle));
    pDialog->setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save, or an open without OFN_FILEMUSTEXIST, accepts a name that does not exist yet.
    pDialog->setFileMode(bSave || (lpofn->Flags & OFN_FILEMUSTEXIST) == 0 ? QFileDialog::AnyFile
                                                                          : QFileDialog::ExistingFile);
    pDialog->setOption(QFileDialog::DontConfirmOverwrite, (lpofn->Flags & OFN_OVERWRITEPROMPT) == 0);
    const QStringList filters = NameFilters(lpofn->lpstrFilter);
    pDialog->setNameFilters(filters);
    // nFilterIndex counts from 1; 0, or a value past the end, keeps the dialog's default choice.
    if (lpofn->nFilterIndex >= 1 && lpofn->nFilterIndex <= static_cast<DWORD>(filters.size()))
        pDialog->selectNameFilter(filters[static_cast<int>(lpofn->nFilterIndex) - 1]);
    if (lpofn->lpstrDefExt != nullptr)
        pDialog->setDefaultSuffix(QStringFromWide(lpofn->lpstrDefExt));
    if (lpofn->lpstrFile[0] != L'\0')
        pDialog->selectFile(QFile::decodeName(QByteArray::fromStdString(FileNameFromWide(lpofn->lpstrFile))));
    const int nResult = RunModal([&pDialog] { return pDialog->exec(); });
    if (pDialog.isNull())
        return FALSE;
    const QStringList chosen = pDialog->selectedFiles();
    // The chosen names are read before the dialog is deleted, since they cannot be reached
    // afterwards.
    delete pDialog.data();
    if (nResult != QDialog::Accepted || chosen.isEmpty())
        return FALSE;
    const std::wstring name = WideFromQtFileName(chosen.front());
    // The name and its zero must fit: with nMaxFile 260, a name of 259 characters is copied, and
    // one of 260 fails and leaves the buffer as it was.
    if (name.size() + 1 > lpofn->nMaxFile)
        return FALSE;
    name.copy(lpofn->lpstrFile, name.size());
    lpofn->lpstrFile[name.size()] = L'\0';
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* lpofn)
{
    return RunFileDialog(lpofn, false);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* lpofn)
{
    return RunFileDialog(lpofn, true);
}

void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (pWidget == nullptr)
        return;
    QWidget* pTop = pWidget->window();
    // Finding the target by object name among direct children keeps a repeated
    // DragAcceptFiles(TRUE) from installing a second filter.
    QObject* pTarget = pTop->findChild<QObject*>(QLatin1String(kDropTargetName), Qt::FindDirectChildrenOnly);
    if (fAccept && pTarget == nullptr)
        pTop->installEventFilter(new LDropTarget(hWnd, pTop));
    else if (!fAccept)
        delete pTarget;
    pTop->setAcceptDrops(fAccept != FALSE);
}

UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch)
{
    const auto* pList = reinterpret_cast<const LDropList*>(hDrop);
    if (pList == nullptr)
        return 0;
    // 0xFFFFFFFF asks for the number of files rather than a name.
    if (iFile == 0xFFFFFFFFu)
        return static_cast<UINT>(pList->files.size());
    if (iFile >= pList->files.size())
        return 0;
    const std::wstring& name = pList->files[iFile];
    if (lpszFile != nullptr && cch > 0) {
        // The copy is cut to cch - 1 characters plus a zero, but the full length is returned: with
        // a 10-character name and cch 5, it copies 4 characters and returns 10.
        const std::size_t nCopy = std::min<std::size_t>(name.size(), cch - 1);
        name.copy(lpszFile, nCopy);
        lpszFile[nCopy] = L'\0';
    }
    return static_cast<UINT>(name.size());
}

void DragFinish(HDROP hDrop)
{
    delete reinterpret_cast<LDropList*>(hDrop);
}
