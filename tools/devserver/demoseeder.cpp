/*
 * Fills a user's data folder with sample content and fills the shared state with matching records.
 * seed() is the only entry point. It creates a folder skeleton and writes documents, photos and
 * videos to disk through writeFile, which backdates each file against one instant captured at
 * construction. It then adds trash items, share links, a second user, sessions and events to the
 * context state, and persists the state once. The static zip, pdf and photo builders produce small
 * ZIP, PDF and JPEG byte arrays in memory. Photo rendering is spread over several threads.
 */
#include "demoseeder.h"

#include "secrets.h"
#include "servercontext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <array>
#include <thread>

namespace devserver {

namespace {

// Number of photos seedPhotos creates. It also shapes the age curve, because each photo's age is
// computed from i / photoCount.
constexpr int photoCount = 300;

// Table-driven CRC-32 as stored in ZIP headers. The static lambda builds the 256-entry table once,
// on the first call. Each input byte, combined with the low byte of the running value, picks a
// table entry. The value starts at all ones and is inverted at the end, so an empty input returns
// 0.
quint32 crc32(const QByteArray &data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends the low byte first, because ZIP header fields are little-endian. For example, 0x0800
// appends 0x00 and then 0x08.
void le16(QByteArray &out, quint16 v) {
    out.append(char(v & 0xFF)).append(char(v >> 8));
}
// Writes the low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void le32(QByteArray &out, quint32 v) {
    le16(out, quint16(v & 0xFFFF));
    le16(out, quint16(v >> 16));
}

// Maps a month to a season name used as a photo folder level: December to February give winter,
// March to May spring, June to August summer, and any other month autumn.
QString seasonOf(const QDate &d) {
    switch (d.month()) {
    case 12:
    case 1:
    case 2:
        return QStringLiteral("Зима");
    case 3:
    case 4:
    case 5:
        return QStringLiteral("Весна");
    case 6:
    case 7:
    case 8:
        return QStringLiteral("Лето");
    default:
        return QStringLiteral("Осень");
    }
}

} // namespace

// m_now is fixed once here. Every timestamp a seeding run derives through daysAgo therefore shares
// one reference instant, instead of drifting while the slow photo rendering runs.
DemoSeeder::DemoSeeder(ServerContext &context)
    : m_ctx(context), m_now(QDateTime::currentDateTimeUtc()) {}

QDateTime DemoSeeder::daysAgo(double days) const {
    return m_now.addMSecs(-static_cast<qint64>(days * 86400000.0));
}

// Writes data at root + path, creating missing parent folders first, then sets the modification
// time to mtime. An empty path makes root itself the file, which seedTrash relies on. If the file
// cannot be opened, nothing is written and no error is reported.
void DemoSeeder::writeFile(const QString &root, const QString &path, const QByteArray &data,
                           const QDateTime &mtime) {
    const QString disk = root + path;
    QDir().mkpath(QFileInfo(disk).path());
    QFile file(disk);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(data);
    file.flush(); // a later flush would stamp the time of now
    file.setFileTime(mtime, QFileDevice::FileModificationTime);
}

// Builds an uncompressed ZIP in memory. Each entry's local header and data go into out, while its
// central directory record builds up in central. After the loop, the central directory and the end
// record follow. Sizes and counts are cast to 32 and 16 bits with no extended fields, so inputs
// must stay within those widths.
QByteArray DemoSeeder::zip(const QList<QPair<QString, QByteArray>> &files) {
    // Stored entries only: small, valid, and no compressor needed.
    QByteArray out;
    QByteArray central;
    for (const auto &[name, data] : files) {
        const QByteArray n = name.toUtf8();
        const quint32 crc = crc32(data);
        // Offset of this entry's local header, taken before anything is appended. The central
        // record stores it so readers can find the entry.
        const auto offset = static_cast<quint32>(out.size());
        le32(out, 0x04034b50);
        le16(out, 20);
        le16(out, 0x0800); // names in UTF-8
        // Method 0 (stored), which is why the compressed and uncompressed sizes below are both
        // data.size().
        le16(out, 0);
        le16(out, 0);
        le16(out, 0x21);
        le32(out, crc);
        le32(out, static_cast<quint32>(data.size()));
        le32(out, static_cast<quint32>(data.size()));
        le16(out, static_cast<quint16>(n.size()));
        le16(out, 0);
        out += n + data;
        // The central record repeats the local fields and adds the version made by, the extra and
        // comment lengths, the disk number and the attributes. All of these are zero except the
        // trailing local header offset.
        le32(central, 0x02014b50);
        le16(central, 20);
        le16(central, 20);
        le16(central, 0x0800);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0x21);
        le32(central, crc);
        le32(central, static_cast<quint32>(data.size()));
        le32(central, static_cast<quint32>(data.size()));
        le16(central, static_cast<quint16>(n.size()));
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le32(central, 0);
        le32(central, offset);
        central += n;
    }
    // The central directory starts right after the last entry's data. The end record stores this
    // offset together with the directory's size.
    const auto centralOffset = static_cast<quint32>(out.size());
    out += central;
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    // Entry count twice: once for this disk and once in total, which are equal for a single-part
    // archive.
    le16(out, static_cast<quint16>(files.size()));
    le16(out, static_cast<quint16>(files.size()));
    le32(out, static_cast<quint32>(central.size()));
    le32(out, centralOffset);
    le16(out, 0);
    return out;
}

// Lays out a single-page PDF. It has five numbered objects (catalog, page tree, page, content
// stream and font), a cross-reference table of their byte offsets, and a trailer naming object 1
// as the root.
QByteArray DemoSeeder::pdf(const QString &title) {
    // A one-page PDF; the text is kept ASCII since the base fonts know no Cyrillic.
    const QByteArray text = title.toLatin1().replace('(', ' ').replace(')', ' ');
    // Places the text 72 points from the left and 720 from the bottom, in the 24-point font F1.
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    // Object numbers are i + 1, matching the "N 0 R" references inside the dictionaries. Each
    // object's start offset is recorded before the object is appended.
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(static_cast<int>(out.size()));
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = static_cast<int>(out.size());
    // Entry 0 is the required head of the free list. The count is objects + 1, so five objects
    // give six entries.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    // startxref holds the byte offset of the xref keyword, recorded just before it was written.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Paints a scene determined only by seed and returns it as JPEG at quality 82. Because the
// generator is local and seeded from the arguments, the same seed always gives the same picture,
// whichever thread renders it.
QByteArray DemoSeeder::photo(int seed, int width, int height) {
    // Spreads consecutive seeds apart: seed 1 gives 7,936 and seed 2 gives 15,855. Large seeds
    // wrap in 32 bits.
    QRandomGenerator rng(static_cast<quint32>(seed) * 7919u + 17u);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Random colour with hue 0 to 359, saturation 80 to 229 and value from minLight up to 254. A
    // higher minLight therefore gives a lighter colour.
    const auto color = [&](int minLight) {
        return QColor::fromHsv(rng.bounded(360), 80 + rng.bounded(150),
                               minLight + rng.bounded(255 - minLight));
    };
    // The gradient runs from the top-left corner to a random point on the bottom edge, tilting the
    // sky differently for each seed.
    QLinearGradient sky(0, 0, rng.bounded(width), height);
    sky.setColorAt(0, color(120));
    sky.setColorAt(1, color(40));
    p.fillRect(image.rect(), sky);
    // A horizon, a sun and a few shapes: enough to tell thumbnails apart.
    const int horizon = height / 2 + rng.bounded(height / 3);
    p.fillRect(0, horizon, width, height - horizon, color(30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 200, 220));
    // Sun diameter is 30 to 89 pixels.
    const int sun = 30 + rng.bounded(60);
    // The sun's x keeps it inside the width and its y stays in the upper half of the area above
    // the horizon. The + 1 keeps the bound above zero.
    p.drawEllipse(rng.bounded(width - sun), rng.bounded(horizon / 2 + 1), sun, sun);
    for (int i = 0; i < 6; ++i) {
        QColor c = color(60);
        c.setAlpha(120 + rng.bounded(120));
        p.setBrush(c);
        // Shapes are 40 to 40 + width/3 − 1 wide and 30 to 30 + height/3 − 1 tall. Ellipses
        // straddle the horizon, while rounded rectangles sit on it.
        const int w = 40 + rng.bounded(width / 3);
        const int h = 30 + rng.bounded(height / 3);
        if (rng.bounded(2))
            p.drawEllipse(rng.bounded(width), horizon - h / 2 + rng.bounded(h), w, h);
        else
            p.drawRoundedRect(rng.bounded(width), horizon - h, w, h, 8, 8);
    }
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 82);
    return out;
}

// Order matters here. Files and folders must exist before seedShares, which checks on disk whether
// each shared path is a folder. All state changes also come before the single persist at the end.
void DemoSeeder::seed(const QString &username) {
    const QString root = m_ctx.userRoot(username);
    // mkpath creates intermediate folders too, so /Документы and /Работа come from their
    // subfolders.
    for (const char *folder : {"/Документы/Договоры", "/Фотографии", "/Работа/Отчёты",
                               "/Работа/Презентации", "/Музыка", "/Видео", "/Архив", "/Загрузки"})
        QDir().mkpath(root + QString::fromUtf8(folder));
    seedDocuments(root);
    seedPhotos(root);
    seedVideos(root);
    seedTrash(username);
    seedShares(username);
    seedSecondUser();
    seedHistory(username);
    m_ctx.persist();
}

// Writes a fixed set of sample files, each backdated by its own age in days. Office files are
// minimal ZIP packages: office() holds only a content-types part and one main part, while word()
// adds a relationships part and writes one paragraph per input line.
void DemoSeeder::seedDocuments(const QString &root) {
    const auto office = [](const QString &part, const QString &type, const QByteArray &xml) {
        const QByteArray types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
            "Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/" +
            part.toUtf8() + "\" ContentType=\"" + type.toUtf8() + "\"/></Types>";
        return zip({{"[Content_Types].xml", types}, {part, xml}});
    };
    const auto word = [&](const QString &text) {
        QByteArray body;
        // Each line becomes its own paragraph, HTML-escaped so that &, < and > cannot break the
        // XML.
        for (const QString &para : text.split('\n'))
            body += "<w:p><w:r><w:t>" + para.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
        const QByteArray rels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
        const QByteArray types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
            "Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
            "Extension=\"xml\" ContentType=\"application/xml\"/><Override "
            "PartName=\"/word/document.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
        const QByteArray document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
            body + "</w:body></w:document>";
        return zip({{"[Content_Types].xml", types},
                    {"_rels/.rels", rels},
                    {"word/document.xml", document}});
    };
    const QString sheetType =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    const QString slideType =
        "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
    // A short ID3 prefix followed by 200 copies of a 4-byte header plus 413 zero bytes (417 bytes
    // per copy) gives the music files a realistic size. Дорога домой uses this data twice.
    QByteArray mp3 = "ID3\x03\x00\x00\x00\x00\x00\x00";
    for (int i = 0; i < 200; ++i)
        mp3 += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\0');

    // One sample file: a UTF-8 path under the user's root, its contents, and its age in days for
    // the modification time.
    struct Doc {
        const char *path;
        QByteArray data;
        double days;
    };
    const QList<Doc> docs = {
        {"/Документы/Паспорт (скан).pdf", pdf("Passport scan"), 400},
        {"/Документы/Договоры/Договор аренды 2025.pdf", pdf("Lease agreement 2025"), 210},
        {"/Документы/Договоры/Договор оказания услуг.docx",
         word("Договор оказания услуг № 17\nг. Москва\nИсполнитель обязуется оказать услуги, "
              "а Заказчик — оплатить их."),
         95},
        {"/Документы/Резюме.docx",
         word("Иванова Анна Сергеевна\nВедущий аналитик\nОпыт работы: 8 лет"), 60},
        {"/Документы/Список покупок.txt", "Молоко\nХлеб\nЯблоки\nКофе в зёрнах\n", 2},
        {"/Документы/Заметки.md",
         "# Заметки\n\n- позвонить в сервис до пятницы\n- **оплатить** интернет\n", 5},
        {"/Документы/Бюджет семьи.xlsx",
         office("xl/workbook.xml", sheetType,
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"),
         30},
        {"/Работа/Отчёты/Квартальный отчёт Q1.xlsx",
         office("xl/workbook.xml", sheetType,
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"),
         250},
        {"/Работа/Отчёты/Квартальный отчёт Q2.xlsx",
         office("xl/workbook.xml", sheetType,
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"),
         160},
        {"/Работа/Отчёты/Продажи по регионам.csv",
         "Регион;Январь;Февраль;Март\nМосква;1200;1340;1510\nКазань;640;700;720\nНовосибирск;"
         "510;530;610\n",
         12},
        {"/Работа/Отчёты/Итоги года.pdf", pdf("Annual results"), 300},
        {"/Работа/Презентации/Запуск продукта.pptx",
         office("ppt/presentation.xml", slideType,
                "<p:presentation "
                "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"),
         45},
        {"/Работа/План на неделю.md", "## План\n1. Созвон с командой\n2. Ревью макетов\n", 1},
        {"/Архив/Старые проекты.zip",
         zip({{"readme.txt", "Архив проектов 2023 года\n"},
              {"проект/описание.txt", "Описание проекта\n"}}),
         500},
        {"/Архив/Фото 2023.zip", zip({{"список.txt", "Фотографии перенесены в облако\n"}}), 520},
        {"/Загрузки/kiruno-android.apk",
         zip({{"AndroidManifest.xml", "<manifest package=\"ru.kiruno.app\"/>"},
              {"classes.dex", QByteArray(2048, '\x01')}}),
         20},
        {"/Загрузки/Инструкция.pdf", pdf("User guide"), 8},
        {"/Музыка/Утренний джаз.mp3", mp3, 150},
        {"/Музыка/Дорога домой.mp3", mp3 + mp3, 140},
        {"/Музыка/Колыбельная.mp3", mp3, 90},
        {"/README.txt", "Добро пожаловать в Кируно! Здесь хранятся ваши файлы.\n", 540}};
    // The three xlsx files have identical contents and differ only in name and age.
    for (const Doc &doc : docs)
        writeFile(root, QString::fromUtf8(doc.path), doc.data, daysAgo(doc.days));
}

// Computes all photo paths and times first, then renders and writes the photos in parallel, then
// adds one album cover PNG.
void DemoSeeder::seedPhotos(const QString &root) {
    struct Shot {
        QString path;
        QDateTime mtime;
    };
    QList<Shot> shots;
    QRandomGenerator rng(2025);
    for (int i = 0; i < photoCount; ++i) {
        // Over ~18 months, denser recently, with some bursts on the same day.
        const double days =
            540.0 * (i / double(photoCount)) * (i / double(photoCount)) + rng.bounded(1.0);
        const QDateTime t = daysAgo(days);
        // The year and season folders use local time, like the file name, so each photo sits under
        // the date its name shows.
        const QDate local = t.toLocalTime().date();
        // For example, index 7 taken at 14:03:09 becomes IMG_<date>_140309_007.jpg. The
        // zero-padded index keeps shots taken in the same second apart.
        const QString name = QStringLiteral("IMG_%1_%2.jpg")
                                 .arg(t.toLocalTime().toString("yyyyMMdd_HHmmss"))
                                 .arg(i, 3, 10, QLatin1Char('0'));
        shots.append(
            {QStringLiteral("/Фотографии/%1/%2/%3").arg(local.year()).arg(seasonOf(local), name),
             t});
    }
    // Painting and JPEG encoding are the slow part; split it over the cores.
    const auto work = [&](int from, int step) {
        for (int i = from; i < shots.size(); i += step)
            writeFile(root, shots[i].path, photo(i, 640, 480), shots[i].mtime);
    };
    // hardware_concurrency may report 0, so at least two threads are used.
    const int threads = std::max(2u, std::thread::hardware_concurrency());
    QList<std::thread *> pool;
    for (int t = 1; t < threads; ++t)
        pool.append(new std::thread(work, t, threads));
    // The calling thread renders its own share instead of idling, then joins and deletes the
    // others.
    work(0, threads);
    for (std::thread *t : pool) {
        t->join();
        delete t;
    }
    writeFile(
        root, "/Фотографии/Обложка альбома.png",
        [] {
            // Reuses the JPEG painter: the 800×600 result is decoded, scaled to 400×300 and
            // re-encoded as PNG.
            QImage img = QImage::fromData(photo(9999, 800, 600)).scaled(400, 300);
            QByteArray png;
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "PNG");
            return png;
        }(),
        daysAgo(33));
}

// Each video is the 24-byte header plus filler, so only the name, size and type are realistic.
void DemoSeeder::seedVideos(const QString &root) {
    // Just an ftyp box and filler: enough for the name, size and type to look right.
    QByteArray mp4("\x00\x00\x00\x18"
                   "ftypmp42\x00\x00\x00\x00mp42isom",
                   24);
    const QList<QPair<QString, double>> videos = {
        {"/Видео/День рождения.mp4", 200}, {"/Видео/Прогулка по парку.mp4", 75},
        {"/Видео/Первые шаги.mp4", 400},   {"/Видео/Концерт.mp4", 3},
        {"/Видео/Море.mov", 320},          {"/Фотографии/Салют.mp4", 180},
        {"/Фотографии/Водопад.mp4", 25},   {"/Видео/Экран презентации.mp4", 14}};
    // Because of the pre-increment, the k-th entry, counting from 1, gets k × 150 KiB of filler.
    // The first file is 153,624 bytes and the eighth 1,228,824.
    int i = 0;
    for (const auto &[path, days] : videos)
        writeFile(root, path, mp4 + QByteArray((++i) * 150 * 1024, '\x11'), daysAgo(days));
}

// Adds four trash entries straight into the state. Each entry's content is placed at the trash
// location the context derives for it, and its size is measured afterwards.
void DemoSeeder::seedTrash(const QString &username) {
    const QList<QPair<QString, double>> items = {{"/Документы/Черновик письма.txt", 2},
                                                 {"/Фотографии/IMG_неудачный кадр.jpg", 6},
                                                 {"/Старая папка", 12},
                                                 {"/Работа/Отчёты/Отчёт (копия).xlsx", 25}};
    int n = 0;
    for (const auto &[path, days] : items) {
        StateStore::TrashItem item;
        item.id = Secrets::randomId();
        item.username = username;
        item.path = path;
        item.name = Drive::baseName(path);
        // A path without a dot counts as a folder, so only /Старая папка becomes a directory here.
        item.dir = !path.contains('.');
        item.deletedAt = daysAgo(days);
        const QString disk = m_ctx.trashPath(item);
        QDir().mkpath(QFileInfo(disk).path());
        // Folder entries get two files aged 30 and 40 days beyond the deletion, so their contents
        // predate the delete.
        if (item.dir) {
            QDir().mkpath(disk);
            writeFile(disk, "/заметка.txt", "Старые заметки\n", daysAgo(days + 30));
            writeFile(disk, "/список.txt", "1. Первое\n2. Второе\n", daysAgo(days + 40));
        } else if (path.endsWith(".jpg")) {
            // The empty path writes directly at disk. Seed 5000 + n is 5001 here, because the
            // photo is the second item.
            writeFile(disk, QString(), photo(5000 + n, 640, 480), daysAgo(days + 3));
        } else {
            writeFile(disk, QString(), "Черновик: удалённый документ\n", daysAgo(days + 3));
        }
        // The size is read back after writing, so it matches what is actually stored.
        item.size = Drive::sizeOnDisk(disk);
        m_ctx.state().trash.append(item);
        ++n;
    }
}

// Adds three share links for the user. It must run after the files exist, because the folder flag
// is read from disk.
void DemoSeeder::seedShares(const QString &username) {
    struct Link {
        const char *path;
        const char *password;
        double expiresInDays; // 0: never
        int downloads;
    };
    // An empty password means no salt or hash is stored. An expiry of 0 leaves expiresAt unset.
    const QList<Link> links = {{"/Документы/Резюме.docx", "", 0, 4},
                               {"/Фотографии", "", 7, 12},
                               {"/Работа/Презентации/Запуск продукта.pptx", "kiruno", 30, 1}};
    const Drive drive = m_ctx.drive(username);
    for (const Link &l : links) {
        const QString path = QString::fromUtf8(l.path);
        StateStore::Share share;
        share.id = Secrets::randomId(9);
        share.username = username;
        share.path = path;
        share.name = Drive::baseName(path);
        share.dir = QFileInfo(drive.diskPath(path)).isDir();
        // Tests for a non-empty password by its first character.
        if (*l.password) {
            share.salt = Secrets::salt();
            share.hash = Secrets::hashPassword(QString::fromUtf8(l.password), share.salt);
        }
        // Only whole days count, because the cast drops fractions. An expiry of 7 ends exactly one
        // week after m_now.
        if (l.expiresInDays > 0)
            share.expiresAt = m_now.addDays(static_cast<qint64>(l.expiresInDays));
        // Links with more downloads get an older creation time: 12 downloads places creation 15
        // days ago.
        share.createdAt = daysAgo(3 + l.downloads);
        share.downloads = l.downloads;
        m_ctx.state().shares.append(share);
    }
}

// Returning when the user already exists keeps a repeated seed from adding the account twice or
// rewriting its files.
void DemoSeeder::seedSecondUser() {
    const QString name = "maria";
    if (m_ctx.state().user(name)) return;
    // Nobody knows this password: an administrator sets one to use the account.
    auto &user = m_ctx.addUser(name, Secrets::randomId(), "Мария Соколова", "user", 5LL << 30);
    user.createdAt = daysAgo(300);
    user.lastLogin = daysAgo(4);
    // writeFile creates the Рецепты, Отпуск and Учёба folders on demand.
    const QString root = m_ctx.userRoot(name);
    writeFile(root, "/Рецепты/Борщ.txt", "Свёкла, капуста, картофель, морковь, лук.\n",
              daysAgo(80));
    writeFile(root, "/Рецепты/Сырники.md", "# Сырники\nТворог 500 г, яйцо, мука.\n", daysAgo(40));
    // Fixed seeds 7777 and 7778 give two different but repeatable photos.
    writeFile(root, "/Отпуск/IMG_море.jpg", photo(7777, 640, 480), daysAgo(100));
    writeFile(root, "/Отпуск/IMG_горы.jpg", photo(7778, 640, 480), daysAgo(99));
    writeFile(root, "/Учёба/Конспект.docx", zip({{"word/document.xml", "<w:document/>"}}),
              daysAgo(15));
}

void DemoSeeder::seedHistory(const QString &username) {
    // Each added session stores only the hash of a fresh randomId(32) value, which is then
    // discarded.
    auto &state = m_ctx.state();
    // Other devices of the demo user, for the sessions screens; their tokens exist nowhere.
    state.sessions.append({Secrets::randomId(9), Secrets::hashToken(Secrets::randomId(32)),
                           username, "Android · Pixel 7", "app", "192.168.1.23", daysAgo(40),
                           daysAgo(0.2)});
    state.sessions.append({Secrets::randomId(9), Secrets::hashToken(Secrets::randomId(32)),
                           username, "Firefox · Windows", "web", "192.168.1.10", daysAgo(12),
                           daysAgo(2.5)});
    struct Past {
        double days;
        const char *user;
        const char *ip;
        const char *action;
        const char *detail;
    };
    // Ages descend, so events are appended in chronological order, from 30 days to 12 hours ago. A
    // step of 0.1 days puts the admin's first actions 2.4 hours apart.
    const QList<Past> history = {
        {30, "admin", "192.168.1.10", "setup", ""},
        {29.9, "admin", "192.168.1.10", "login", "Firefox · Windows"},
        {29.8, "admin", "192.168.1.10", "user_create", "maria"},
        {29.7, "admin", "192.168.1.10", "settings", ""},
        {20, "", "203.0.113.7", "login_failed", ""},
        {19, "demo", "192.168.1.23", "pair", "Android · Pixel 7"},
        {18, "demo", "192.168.1.23", "upload", "/Фотографии/2025/Лето"},
        {12, "demo", "192.168.1.10", "login", "Firefox · Windows"},
        {11, "demo", "192.168.1.10", "mkdir", "/Работа/Презентации"},
        {10, "demo", "192.168.1.10", "share_create", "/Фотографии"},
        {8, "demo", "192.168.1.10", "rename", "/Документы/Резюме.docx"},
        {6, "demo", "192.168.1.23", "delete", "/Фотографии/IMG_неудачный кадр.jpg"},
        {5, "maria", "192.168.1.31", "login", "iPhone"},
        {4, "demo", "192.168.1.10", "move", "/Загрузки/Инструкция.pdf → /Загрузки"},
        {3, "demo", "192.168.1.10", "copy", "/Документы/Заметки.md → /Работа"},
        {2, "demo", "192.168.1.10", "delete", "/Документы/Черновик письма.txt"},
        {1, "demo", "192.168.1.23", "upload", "/Работа/План на неделю.md"},
        {0.5, "admin", "192.168.1.10", "password_change", ""}};
    // Empty user or detail literals become empty strings, as in the failed login from an unknown
    // source.
    for (const Past &p : history)
        state.events.append({daysAgo(p.days), QString::fromUtf8(p.user), QString::fromUtf8(p.ip),
                             QString::fromUtf8(p.action), QString::fromUtf8(p.detail)});
}

} // namespace devserver
