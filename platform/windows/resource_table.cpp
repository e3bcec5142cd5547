/*
 * Keeps each instance's resources in a process-wide map from instance handle to a vector of
 * records, and answers lookups by scanning that vector in order. RegisterResourceTable splits each
 * type and name into a number or a copied text. FindResourceW splits the query the same way and
 * returns the matching record's address as the HRSRC, which LoadResource and SizeofResource read
 * back. Registering again for an instance clears its vector, so HRSRCs taken earlier no longer
 * point at live records.
 */
#include "platform/windows/resource_table.h"

#include <map>
#include <string>
#include <vector>

#include "platform/base/ascii_case.h"

namespace {

// One registered entry; a name given as text is kept as its own copy, so callers may pass
// temporaries for names. Names given as texts are matched without regard to ASCII case.
struct LResourceRecord {
    ULONG_PTR nType;        // numeric type, or 0 when the type is a text
    std::wstring strType;
    ULONG_PTR nName;
    std::wstring strName;
    LPCVOID pData;
    DWORD cbData;
};

std::map<HINSTANCE, std::vector<LResourceRecord>>& Tables()
{
    // A function-local static is built on first use, so registration from any static initializer
    // finds the map ready.
    static std::map<HINSTANCE, std::vector<LResourceRecord>> s_Tables;
    return s_Tables;
}

// Exactly one of the two outputs is set: a number leaves the text empty, and a text sets the
// number to 0.
void Split(LPCWSTR lp, ULONG_PTR& n, std::wstring& str)
{
    if (IS_INTRESOURCE(lp)) {
        n = reinterpret_cast<ULONG_PTR>(lp);
        str.clear();
    } else {
        n = 0;
        str = lp;
    }
}

const LResourceRecord* FromHandle(HRSRC h) { return reinterpret_cast<const LResourceRecord*>(h); }

}  // namespace

void RegisterResourceTable(HINSTANCE hInstance, const RESOURCEENTRY* pEntries, UINT nCount)
{
    std::vector<LResourceRecord>& table = Tables()[hInstance];
    table.clear();
    table.reserve(nCount);
    for (UINT i = 0; i < nCount; ++i) {
        LResourceRecord r{};
        Split(pEntries[i].lpType, r.nType, r.strType);
        Split(pEntries[i].lpName, r.nName, r.strName);
        r.pData = pEntries[i].pData;
        r.cbData = pEntries[i].cbData;
        table.push_back(std::move(r));
    }
}

HRSRC FindResourceW(HINSTANCE hInstance, LPCWSTR lpName, LPCWSTR lpType)
{
    if (lpName == nullptr || lpType == nullptr)
        return nullptr;
    auto it = Tables().find(hInstance);
    if (it == Tables().end())
        return nullptr;
    ULONG_PTR nType, nName;
    std::wstring strType, strName;
    Split(lpType, nType, strType);
    Split(lpName, nName, strName);
    for (const LResourceRecord& r : it->second) {
        // Comparing both fields keeps numbers and texts apart: MAKEINTRESOURCEW(101) gives (101,
        // "") and never matches a record named by text, whose number is 0.
        if (r.nType == nType && r.nName == nName && AsciiEqualNoCase(r.strType, strType)
            && AsciiEqualNoCase(r.strName, strName))
            return reinterpret_cast<HRSRC>(const_cast<LResourceRecord*>(&r));
    }
    return nullptr;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC hResInfo)
{
    const LResourceRecord* r = FromHandle(hResInfo);
    return r == nullptr ? nullptr : const_cast<void*>(r->pData);
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HINSTANCE, HRSRC hResInfo)
{
    const LResourceRecord* r = FromHandle(hResInfo);
    return r == nullptr ? 0 : r->cbData;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (lpBuffer == nullptr || cchBufferMax <= 0 || uID > 0xFFFF)
        return 0;
    HRSRC h = FindResourceW(hInstance, MAKEINTRESOURCEW(static_cast<WORD>(uID)), RT_STRING);
    const auto* pText = static_cast<const wchar_t*>(LoadResource(hInstance, h));
    // Clearing the buffer first means a missing string still leaves an empty text.
    lpBuffer[0] = 0;
    if (pText == nullptr)
        return 0;
    int n = 0;
    // The last slot is kept for the zero: "Hello" with cchBufferMax 3 copies "He" and returns 2.
    while (n < cchBufferMax - 1 && pText[n] != 0) {
        lpBuffer[n] = pText[n];
        ++n;
    }
    lpBuffer[n] = 0;
    return n;
}
