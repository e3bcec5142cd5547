// vt-picture-tool: pictures for packaging and tests, made with the toolkit's image support.
//   vt-picture-tool icon FILE.ico DIR NAME   writes every picture of the icon as DIR/<width>/NAME.png
//   vt-picture-tool grab WINDOW-ID FILE      saves what an X11 window shows (xdotool's ids); the
//                                            file's suffix names the format (.png, .ppm, ...)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstring>

namespace {

int ExportIcon(const char* pszIcon, const char* pszDir, const char* pszName)
{
    QImageReader reader(QString::fromLocal8Bit(pszIcon), "ico");
    int nWritten = 0;
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        const QString dir = QStringLiteral("%1/%2").arg(QString::fromLocal8Bit(pszDir)).arg(image.width());
        QDir().mkpath(dir);
        if (!image.save(QStringLiteral("%1/%2.png").arg(dir, QString::fromLocal8Bit(pszName)), "PNG"))
            return 1;
        ++nWritten;
    } while (reader.jumpToNextImage());
    if (nWritten == 0) {
        std::fprintf(stderr, "vt-picture-tool: no picture in %s\n", pszIcon);
        return 1;
    }
    return 0;
}

int GrabWindow(const char* pszWindowId, const char* pszFile)
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    const WId id = static_cast<WId>(std::strtoull(pszWindowId, nullptr, 0));
    const QPixmap picture = pScreen != nullptr ? pScreen->grabWindow(id) : QPixmap();
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(pszFile))) {
        std::fprintf(stderr, "vt-picture-tool: cannot grab window %s\n", pszWindowId);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "icon") == 0)
        return ExportIcon(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0)
        return GrabWindow(argv[2], argv[3]);
    std::fprintf(stderr, "usage: vt-picture-tool icon FILE.ico DIR NAME | grab WINDOW-ID FILE\n");
    return 2;
}
