#pragma once

#include "shell/theme.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace testsupport {

// What every screenshot program shares: the Russian locale, the options --dark, --light and
// --size WxH besides its own, one positional argument (the PNG to write, or a folder), the
// theme, pauses for what is still being drawn, and saving the window. A program that stays
// open names no positional argument.
//     ShotLauncher shot(parser, QStringLiteral("800x640"));
//     parser.addOptions({…});     // the program's own
//     shot.process(app);          // exits with the help unless one positional argument
class ShotLauncher {
public:
    explicit ShotLauncher(QCommandLineParser &parser, const QString &defaultSize = {},
                          const QString &positional = QStringLiteral("output"),
                          const QString &positionalHelp = QStringLiteral("PNG to write."))
        : m_parser(parser) {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        parser.addOptions(
            {{QStringLiteral("dark"), QStringLiteral("Dark colours.")},
             {QStringLiteral("light"), QStringLiteral("Light colours.")},
             {QStringLiteral("size"), QStringLiteral("Window size."), "WxH", defaultSize}});
        if (!positional.isEmpty()) parser.addPositionalArgument(positional, positionalHelp);
    }

    // Reads the command line and applies the colours: forced dark or light when asked, the
    // desktop's otherwise.
    void process(const QCoreApplication &app, bool positionalRequired = true) {
        m_parser.process(app);
        if (positionalRequired && m_parser.positionalArguments().size() != 1)
            m_parser.showHelp(2);
        if (m_parser.isSet(QStringLiteral("dark")))
            Theme::setForcedDark(true);
        else if (m_parser.isSet(QStringLiteral("light")))
            Theme::setForcedDark(false);
    }

    // The window size asked for; empty for the program's own.
    QSize size() const {
        const QStringList parts = m_parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
        return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    }
    // The positional argument: the PNG to write, or the folder the pictures go to.
    QString target() const { return m_parser.positionalArguments().value(0); }

    // Lets the event loop run for ms: transitions end, lists load, images decode.
    static void settle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The window as drawn now, written to file; false (with a line on stderr) when it fails.
    static bool save(QQuickWindow *window, const QString &file) {
        const QImage picture = window->grabWindow();
        if (!picture.isNull() && picture.save(file)) return true;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }

private:
    QCommandLineParser &m_parser;
};

} // namespace testsupport
