/*
 * Checks every resource that RegisterProgramResources puts in the table by reading it back through
 * the same handle the windows use, g_hInstance, which PrepareWindowTests sets up once per suite.
 * The menu is walked recursively into one text line per item and compared in full; its access
 * letters, shortcut texts and Tone-menu names are checked against QKeySequence and
 * FindToneMenuCommand. The menu-bar description is compared word by word, and the strings one by
 * one. The bitmaps and the icon are decoded with Qt and checked for size, colour and contrast, the
 * contrast by the accessibility guidelines' formula. The dialog template is checked field by
 * field.
 */
#include "app/program_resources.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/text_edit_dlg.h"
#include "model/tone_menu_command.h"

namespace {

class ProgramResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }

    // Copies SizeofResource bytes out of the loaded resource, so the result stays valid on its
    // own. A failed load gives an empty array, which the callers' size checks and image decoding
    // then reject.
    static QByteArray Bytes(LPCWSTR type, LPCWSTR name)
    {
        HRSRC h = FindResourceW(g_hInstance, name, type);
        const auto* p = static_cast<const char*>(LoadResource(g_hInstance, h));
        return p == nullptr ? QByteArray() : QByteArray(p, static_cast<qsizetype>(SizeofResource(g_hInstance, h)));
    }
};

// An item's name as the user reads it: without the access letter's mark and the shortcut.
QString PlainName(const QString& text)
{
    // Takes the text before the first tab, then drops every '&': "Op&en...\tCtrl+O" becomes
    // "Open...".
    return text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
}

QString ItemText(HMENU hMenu, UINT nItem, UINT uFlags)
{
    // 64 wide characters is more than the longest item text, "Constant (Specified D&uration)".
    wchar_t text[64];
    GetMenuStringW(hMenu, nItem, text, 64, uFlags);
    return QString::fromWCharArray(text);
}

// One line per item: its name and id, "-" for a separator, ">" before a submenu's items.
void Describe(HMENU hMenu, std::vector<std::string>& out)
{
    // Submenus are tested before separators because a popup entry has no command of its own. The
    // File popup, for example, yields ">File", then its items, then "<".
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        const std::string name = PlainName(ItemText(hMenu, static_cast<UINT>(i), MF_BYPOSITION)).toStdString();
        if (HMENU hSub = GetSubMenu(hMenu, i)) {
            out.push_back(">" + name);
            Describe(hSub, out);
            out.push_back("<");
        } else if (GetMenuItemID(hMenu, i) == 0) {
            out.push_back("-");
        } else {
            out.push_back(name + " " + std::to_string(GetMenuItemID(hMenu, i)));
        }
    }
}

TEST_F(ProgramResourcesTest, MenuHoldsEveryItemInOrderEnabledAndUnchecked)
{
    HMENU hMenu = LoadMenuW(g_hInstance, MAKEINTRESOURCEW(IDR_MAIN_MENU));
    ASSERT_NE(hMenu, nullptr);
    std::vector<std::string> items;
    Describe(hMenu, items);
    // The Tone settings' ids (3021 onward) and IDM_HELP (9) come from headers this file does not
    // define, so the list pins their values too.
    std::vector<std::string> expected = {
        ">File", "Open... 1200", "Save As... 1201", ">Recent", "(none) 1209", "<", ">Presets", "(none) 1219", "<", "-",
        "Play 1001", "Stop 1002", "-", ">Output Device", "Default Output 1100", "<", "Exit 1099", "<",
        ">Tone", "Increase Value 2011", "Decrease Value 2012", "Edit Value... 2013", "-", ">Number of Tones"};
    // Tone counts are built rather than listed: n = 16 gives "16 2116".
    for (int n = 1; n <= 16; ++n)
        expected.push_back(std::to_string(n) + " " + std::to_string(2100 + n));
    for (const char* s : {"<", "-", "Constant (Continuous) 3021", "Constant (Specified Duration) 3022",
                          "Sweep (Linear) 3023", "Sweep (Log) 3024", "-", "Mono 3031", "Stereo 3032", "-",
                          "Variable Amplitude 3051", "-", "Sine 3041", "Square 3042", "Triangular 3043",
                          "Saw Tooth 3044", "Impulse 3045", "White Noise 3046", "Pink Noise 3047", "<",
                          ">View", "Output Level Up 5001", "Output Level Down 5002", "Mute 5003", "-",
                          "Oscilloscope 5010", "Spectrum 5011", "<", ">Help", "Quick Start Guide.. 9", "About... 903", "<"})
        expected.push_back(s);
    EXPECT_EQ(items, expected);
    // A state of 0 means enabled, unchecked and not greyed. One id is sampled from each menu and
    // submenu.
    for (UINT id : {1001u, 2013u, 2116u, 3024u, 3051u, 3047u, 5003u, 5011u, 903u})
        EXPECT_EQ(GetMenuState(hMenu, id, MF_BYCOMMAND), 0u) << id;
    DestroyMenu(hMenu);
}

// Every menu's items have distinct access letters; the commands with keys show them.
void CheckAccessLetters(HMENU hMenu, const QString& menuName)
{
    // Each call starts an empty set, so letters need only differ within one menu, not across
    // menus.
    QString letters;
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        const QString text = ItemText(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        if (HMENU hSub = GetSubMenu(hMenu, i))
            CheckAccessLetters(hSub, PlainName(text));
        const qsizetype nMark = text.indexOf(QLatin1Char('&'));
        // Skips items with no mark, and a '&' that ends the text, which has no letter after it.
        if (nMark < 0 || nMark + 1 >= text.size())
            continue;
        // Lowercased, so "&S" and "&s" in the same menu count as a clash.
        const QChar letter = text[nMark + 1].toLower();
        EXPECT_FALSE(letters.contains(letter)) << menuName.toStdString() << ": " << text.toStdString();
        letters += letter;
    }
}

TEST_F(ProgramResourcesTest, MenuShowsAccessLettersAndShortcuts)
{
    HMENU hMenu = LoadMenuW(g_hInstance, MAKEINTRESOURCEW(IDR_MAIN_MENU));
    ASSERT_NE(hMenu, nullptr);
    CheckAccessLetters(hMenu, QStringLiteral("bar"));
    // Play and Stop both show Space because the single Space key toggles between them
    // (IDK_PLAY_OR_STOP).
    const std::pair<UINT, const char*> shortcuts[] = {
        {IDM_OPEN, "Ctrl+O"}, {IDM_SAVE_AS, "Ctrl+Shift+S"},
        {IDM_PLAY, "Space"},     {IDM_STOP, "Space"}, {IDM_EXIT, "Ctrl+Q"}, {IDM_INCREASE, "Ctrl+Up"},
        {IDM_DECREASE, "Ctrl+Down"}, {IDM_EDIT_VALUE, "Enter"}, {IDM_HELP, "F1"}};
    for (const auto& [id, keys] : shortcuts)
        EXPECT_EQ(ItemText(hMenu, id, MF_BYCOMMAND).section(QLatin1Char('\t'), 1), keys) << id;
    for (UINT id : {IDM_PLAY, IDM_EXIT, IDM_CONSTANT_DURATION, IDM_WAVEFORM_SINE, IDM_TONE_COUNT_1, IDM_ABOUT})
        EXPECT_TRUE(ItemText(hMenu, id, MF_BYCOMMAND).contains(QLatin1Char('&'))) << id;

    // The command-line tool finds every Tone-menu setting by the plain name the menu shows.
    HMENU hTone = GetSubMenu(hMenu, 1);
    int nSettings = 0;
    for (int i = 0; i < GetMenuItemCount(hTone); ++i) {
        const UINT id = GetMenuItemID(hTone, i);
        // Skips everything below the first timing setting (3021): the value commands, separators
        // (0) and the tone counts. It also skips 0xFFFFFFFF, which GetMenuItemID returns for a
        // popup. That leaves 4 timing, 2 channel, 1 amplitude and 7 waveform items: 14.
        if (id < IDM_CONSTANT_CONTINUOUS || id == 0xFFFFFFFFu)
            continue;
        const std::wstring name = PlainName(ItemText(hTone, static_cast<UINT>(i), MF_BYPOSITION)).toStdWString();
        EXPECT_EQ(FindToneMenuCommand(name.c_str()), id) << id;
        ++nSettings;
    }
    EXPECT_EQ(nSettings, 14);
    // Tone counts are looked up by their path, "Number of Tones/1" to "Number of Tones/16", giving
    // ids 2101 to 2116.
    for (UINT n = 1; n <= 16; ++n) {
        const std::wstring name =
            L"Number of Tones/" + PlainName(ItemText(hMenu, IDM_TONE_COUNT_1 - 1 + n, MF_BYCOMMAND)).toStdWString();
        EXPECT_EQ(FindToneMenuCommand(name.c_str()), IDM_TONE_COUNT_1 - 1 + n) << n;
    }
    DestroyMenu(hMenu);
}

// Every key an item of the menu names is one Qt reads (its portable name, read back the same),
// so that the menu shows it and a screen reader hears it as the item's shortcut.
TEST_F(ProgramResourcesTest, EveryMenuKeyTextIsAKeySequence)
{
    HRSRC hRes = FindResourceW(g_hInstance, MAKEINTRESOURCEW(IDR_MAIN_MENU), RT_MENU);
    const auto* pItems = static_cast<const MENUTEMPLATEITEM*>(LoadResource(g_hInstance, hRes));
    ASSERT_NE(pItems, nullptr);
    QStringList named;
    // The template is a flat array, so the item count is the byte size divided by the item size.
    for (DWORD i = 0; i < SizeofResource(g_hInstance, hRes) / sizeof(MENUTEMPLATEITEM); ++i) {
        const QString text = pItems[i].lpszText != nullptr ? QString::fromWCharArray(pItems[i].lpszText) : QString();
        if (!text.contains(QLatin1Char('\t')))
            continue;
        const QString keys = text.section(QLatin1Char('\t'), 1);
        // Parsing as portable text and printing back must reproduce the exact text. A spelling Qt
        // would rewrite fails the second check, and a list of several keys fails the count.
        const QKeySequence sequence(keys, QKeySequence::PortableText);
        EXPECT_EQ(sequence.count(), 1) << text.toStdString();
        EXPECT_EQ(sequence.toString(QKeySequence::PortableText), keys) << text.toStdString();
        named << keys;
    }
    // Spot checks that the View menu's keys and F1 were reached at all.
    EXPECT_TRUE(named.contains("Ctrl+PgUp") && named.contains("Ctrl+M") && named.contains("F1"))
        << named.join(", ").toStdString();
}

TEST_F(ProgramResourcesTest, MenuBarDescriptionAndStrings)
{
    const QByteArray bar = Bytes(RT_RCDATA, MAKEINTRESOURCEW(IDR_MAIN_MENU));
    // 60 bytes is 30 words: the id and the button count, then 7 words for each of the 4 buttons.
    ASSERT_EQ(bar.size(), 60);
    // 4 and 0x18 are TBSTATE_ENABLED and kMenuButtonStyle. The last word of each button is the
    // submenu position 0 to 3. Commands and string ids follow the bar's order File, Tone, View,
    // Help, so View uses 40003 and 204.
    const std::vector<WORD> expected = {101,    4,   0xFFFE, 40000, 4, 0x18, 201, 0, 0, 0xFFFE, 40001, 4, 0x18, 202, 0, 1,
                                        0xFFFE, 40003, 4,    0x18,  204, 0, 2, 0xFFFE, 40002, 4, 0x18, 203, 0, 3};
    std::vector<WORD> words(30);
    std::memcpy(words.data(), bar.constData(), 60);
    EXPECT_EQ(words, expected);

    wchar_t text[16];
    const std::pair<UINT, const wchar_t*> strings[] = {{201, L"&File"}, {202, L"&Tone"}, {203, L"&Help"}, {204, L"&View"}};
    for (const auto& [id, s] : strings) {
        LoadStringW(g_hInstance, id, text, 16);
        EXPECT_STREQ(text, s);
    }
}

TEST_F(ProgramResourcesTest, ToolbarStripHasFourPicturesOnLightGrey)
{
    const QByteArray bmp = Bytes(RT_BITMAP, MAKEINTRESOURCEW(IDB_TOOLBAR));
    // 54 bytes is the BMP file header (14) plus the information header (40). Byte 28 is the low
    // byte of the bit count.
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 4u) << "4 bits per pixel";
    QImage strip;
    ASSERT_TRUE(strip.loadFromData(bmp, "BMP"));
    ASSERT_EQ(strip.size(), QSize(64, 16));
    const QColor grey(192, 192, 192);
    EXPECT_EQ(strip.pixelColor(0, 0), grey);
    // Play: green, in the middle of the first picture.
    const QColor play = strip.pixelColor(7, 8);
    EXPECT_GT(play.green(), 0);
    EXPECT_EQ(play.red(), 0);
    EXPECT_EQ(play.blue(), 0);
    // Stop, plus and minus: one middle grey at the centre; the plus has grey corners, the minus
    // grey above.
    const QColor mark = strip.pixelColor(24, 8);
    EXPECT_NE(mark, grey);
    for (int x : {24, 40, 56})
        EXPECT_EQ(strip.pixelColor(x, 8), mark) << x;
    // (36,4) is a corner of the plus's picture, (40,4) its vertical bar, and (56,4) the area above
    // the minus.
    EXPECT_EQ(strip.pixelColor(36, 4), grey);
    EXPECT_EQ(strip.pixelColor(40, 4), mark);
    EXPECT_EQ(strip.pixelColor(56, 4), grey);
}

// Relative luminance and contrast ratio as accessibility guidelines define them.
double Luminance(const QColor& c)
{
    const auto channel = [](int n) {
        const double v = n / 255.0;
        // Linearises one sRGB channel: at or below 0.03928 it divides by 12.92, above it applies
        // the 2.4 power curve.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The 0.05 offsets keep black from dividing by zero: black on white gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(ProgramResourcesTest, ContrastIsComputedAsTheGuidelinesDo)
{
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // Mid grey 119 on white is about 4.48, just below 4.5, which pins the formula closely.
    EXPECT_NEAR(Contrast(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Contrast(Qt::black, QColor(45, 45, 45)), Contrast(QColor(45, 45, 45), Qt::black), 1e-12);
}

// Every colour the toolbar pictures draw with reads at 3:1 or better on light toolbars (white,
// the usual light grey) and on dark ones, at both densities; the strip's light grey background is
// transparent on screen.
TEST_F(ProgramResourcesTest, ToolbarPicturesReadOnLightAndDarkToolbars)
{
    // Two light and two dark toolbar backgrounds; every picture colour must reach 3:1 on all four.
    const QColor backgrounds[] = {Qt::white, QColor(239, 239, 239), QColor(53, 53, 53), QColor(30, 30, 30)};
    for (WORD nId : {IDB_TOOLBAR, IDB_TOOLBAR_2X}) {
        QImage strip;
        ASSERT_TRUE(strip.loadFromData(Bytes(RT_BITMAP, MAKEINTRESOURCEW(nId)), "BMP"));
        // Pictures are square, so the height gives the side: 16 at 1x and 32 at 2x. Picture n then
        // spans x from n·side to (n + 1)·side.
        const int nSide = strip.height();
        for (int nPicture = 0; nPicture < 4; ++nPicture) {
            std::vector<QRgb> colours;
            for (int y = 0; y < nSide; ++y) {
                for (int x = nPicture * nSide; x < (nPicture + 1) * nSide; ++x) {
                    const QRgb c = strip.pixel(x, y);
                    // Grey 192 is the strip's background, shown transparent, so it is left out of
                    // the contrast check.
                    if (c != qRgb(192, 192, 192) && std::find(colours.begin(), colours.end(), c) == colours.end())
                        colours.push_back(c);
                }
            }
            ASSERT_FALSE(colours.empty()) << nId << " picture " << nPicture;
            for (QRgb c : colours) {
                for (const QColor& background : backgrounds)
                    EXPECT_GE(Contrast(QColor(c), background), 3.0)
                        << nId << " picture " << nPicture << " " << QColor(c).name().toStdString() << " on "
                        << background.name().toStdString();
            }
        }
    }
}

TEST_F(ProgramResourcesTest, DenseToolbarStripIsTheSameDesignsTwiceAsLarge)
{
    QImage strip;
    QImage dense;
    ASSERT_TRUE(strip.loadFromData(Bytes(RT_BITMAP, MAKEINTRESOURCEW(IDB_TOOLBAR)), "BMP"));
    ASSERT_TRUE(dense.loadFromData(Bytes(RT_BITMAP, MAKEINTRESOURCEW(IDB_TOOLBAR_2X)), "BMP"));
    ASSERT_EQ(dense.size(), QSize(128, 32));
    // Stop, plus and minus are made of rectangles: each pixel becomes a 2 x 2 block.
    int nDiffer = 0;
    // Columns 32 to 127 are the last three pictures at 2x. Dense pixel (33,17) must equal strip
    // pixel (16,8).
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 128; ++x)
            nDiffer += dense.pixel(x, y) != strip.pixel(x / 2, y / 2) ? 1 : 0;
    }
    EXPECT_EQ(nDiffer, 0);
    // Play is drawn anew, finer: green in the middle, grey in the corners.
    EXPECT_EQ(dense.pixelColor(14, 16), strip.pixelColor(7, 8));
    EXPECT_EQ(dense.pixelColor(1, 1), QColor(192, 192, 192));
}

TEST_F(ProgramResourcesTest, IconHasBig16ColourAndSmallPictures)
{
    QByteArray ico = Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_PROGRAM_ICON));
    QBuffer buffer(&ico);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    // Five images in the directory, in the order 32, 16, 48, 64 and 128.
    ASSERT_EQ(reader.imageCount(), 5);
    std::vector<int> sizes;
    for (int i = 0; i < 5; ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        sizes.push_back(image.width());
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent corners";
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 16, 48, 64, 128}));
    // Byte 8 is the colour count of the first directory entry (6-byte header, then offset 2),
    // which is the 32-pixel image.
    EXPECT_EQ(static_cast<unsigned char>(ico[6 + 2]), 16u) << "16 colours";
    EXPECT_NE(LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_PROGRAM_ICON)), nullptr);
}

TEST_F(ProgramResourcesTest, ValueDialogTemplate)
{
    // The lookup only succeeds if kTextEditDlgName matches the name under which the table
    // registers the template.
    const auto* t = static_cast<LPCDLGTEMPLATEW>(
        LoadResource(g_hInstance, FindResourceW(g_hInstance, kTextEditDlgName, RT_DIALOG)));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK);
    EXPECT_EQ(t->dwExtendedStyle, WS_EX_DLGMODALFRAME);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{10, 14, 108, 36}));
    EXPECT_STREQ(t->lpszTitle, L"");
    EXPECT_EQ(t->wPointSize, 8);
    ASSERT_EQ(t->cdit, 3);
    EXPECT_STREQ(t->pItems[0].lpszClass, L"EDIT");
    EXPECT_EQ(t->pItems[0].id, IDC_VALUE_EDIT);
    EXPECT_EQ(t->pItems[1].id, IDOK);
    EXPECT_STREQ(t->pItems[1].lpszText, L"OK");
    EXPECT_EQ(t->pItems[2].id, IDCANCEL);
    EXPECT_EQ((std::vector<int>{t->pItems[2].x, t->pItems[2].y, t->pItems[2].cx, t->pItems[2].cy}),
              (std::vector<int>{56, 18, 50, 14}));
}

}  // namespace
