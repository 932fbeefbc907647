// Draws the photo timeline, signed in to a drive with photos over several months and a few
// videos (or an empty drive), and saves it as a PNG, for screenshots.
// photos-shot [--dark|--light] [--size WxH] [--empty] OUTPUT.png
#include "qmlharness.h"
#include "shell/theme.h"
#include "shot.h"
#include "signedin.h"
#include "spin.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <memory>

namespace {

// A landscape-like picture, different per seed.
QByteArray picture(int seed) {
    // Draws a fixed 480 × 360 image in which every colour and position comes from seed, so each
    // new seed gives a different JPEG.
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue steps by 47 degrees per seed, wrapping at 360: seed 1 gives 47, seed 2 gives 94,
    // seed 8 gives 376 % 360 = 16.
    const int hue = (seed * 47) % 360;
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 240));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 150));
    p.fillRect(image.rect(), sky);
    // The ground band's top takes one of five heights 12 pixels apart. Seed 3 starts it at 220 + 3
    // × 12 = 256, and the part below the image is clipped.
    p.fillRect(0, 220 + (seed % 5) * 12, 480, 200, QColor::fromHsv((hue + 180) % 360, 120, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 200, 230));
    // The sun's x cycles as seed × 67 modulo 360, so the 70-pixel disc stays inside the 480-pixel
    // width. Its y takes one of three values 30 apart.
    p.drawEllipse(40 + (seed * 67) % 360, 40 + (seed % 3) * 30, 70, 70);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Encodes as JPEG at quality 85 into the in-memory array, so the bytes go straight to the
    // server's write.
    image.save(&buffer, "JPEG", 85);
    return out;
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    testsupport::ShotLauncher launcher(parser, QStringLiteral("900x700"));
    // The extra option goes on the same parser before process parses the command line, so it must
    // be added before launcher.process.
    parser.addOption({QStringLiteral("empty"), QStringLiteral("An empty drive.")});
    launcher.process(app);
    // The colours Main gives the window, for a view drawn without it.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", Theme::instance()->dark() ? "Dark" : "Light");
    // Primary and accent both take the theme's primary colour, as its name string.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_PRIMARY", Theme::instance()->primary().name().toLatin1());
    qputenv("QT_QUICK_CONTROLS_MATERIAL_ACCENT", Theme::instance()->primary().name().toLatin1());

    testsupport::SignedIn server;
    if (!server.start()) return 1;
    // Without --empty the drive gets the sixteen entries below. With it, the drive stays as start
    // left it.
    if (!parser.isSet(QStringLiteral("empty"))) {
        // Newest first: four photos and a video this month, then two older months.
        const QDateTime now = QDateTime(QDate(2025, 6, 20), QTime(12, 0));
        struct Shot {
            const char *path;
            int daysAgo;
        };
        const Shot shots[] = {
            {"/Камера/IMG_2041.jpg", 1},  {"/Камера/IMG_2040.jpg", 2},
            {"/Видео/Прогулка.mp4", 3},   {"/Камера/IMG_2038.jpg", 4},
            {"/Камера/IMG_2037.jpg", 6},  {"/Камера/IMG_2031.jpg", 24},
            {"/Камера/IMG_2030.jpg", 25}, {"/Камера/IMG_2029.jpg", 27},
            {"/Камера/IMG_2028.jpg", 28}, {"/Видео/Море.mp4", 30},
            {"/Камера/IMG_2027.jpg", 31}, {"/Камера/IMG_2026.jpg", 33},
            {"/Камера/IMG_2020.jpg", 52}, {"/Камера/IMG_2019.jpg", 55},
            {"/Камера/IMG_2018.jpg", 58}, {"/Камера/IMG_2017.jpg", 60},
        };
        // seed grows only in the picture branch, so photos get seeds 1, 2, 3… in order and videos
        // use none.
        int seed = 0;
        for (const Shot &shot : shots) {
            const QString path = QString::fromUtf8(shot.path);
            const bool video = path.endsWith(QLatin1String(".mp4"));
            // A video's content is 4096 copies of one byte. Only photos get a drawn picture.
            server.write(path, video ? QByteArray(4096, '\x11') : picture(++seed));
            // Sets the written file's modification time in the drive's folder to now minus
            // daysAgo, which is the age the timeline groups by. Failing to open the file or set
            // its time exits with 1.
            QFile file(server.driveRoot() + path);
            if (!file.open(QIODevice::ReadWrite) ||
                !file.setFileTime(now.addDays(-shot.daysAgo), QFileDevice::FileModificationTime))
                return 1;
        }
    }

    testsupport::QmlHarness qml;
    // An empty launcher size falls back to 900 × 700.
    const QSize windowSize = launcher.size().isEmpty() ? QSize(900, 700) : launcher.size();
    QQuickWindow window;
    // The window colour is set from the theme here, since no main window sets it.
    window.setColor(Theme::instance()->background());
    std::unique_ptr<QObject> view =
        qml.create(QStringLiteral("PhotosPageView"),
                   {{QStringLiteral("width"), qreal(windowSize.width())},
                    {QStringLiteral("height"), qreal(windowSize.height())}},
                   window, windowSize);
    if (!view) return 1;
    window.show();
    // The page and its thumbnails in.
    testsupport::ShotLauncher::settle(2500);
    const bool saved = testsupport::ShotLauncher::save(&window, launcher.target());
    // Destroys the view before returning. The exit code is 0 only if the PNG was written.
    view.reset();
    return saved ? 0 : 1;
}
