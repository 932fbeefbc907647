/*
 * Builds the overview tab's caption, tiles and facts from one AdminStats and loads that answer.
 * The static builders take the stats as an argument; the getters pass m_stats to them. load
 * replaces m_stats through LoadState::run and emits statsChanged, which every derived property
 * shares. copyAddress is the one action here: it puts an address on the clipboard and shows a
 * notice.
 */
#include "admin/overviewtab.h"

#include "apiclient.h"
#include "appsession.h"
#include "formatting.h"
#include "messenger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace {

// A map with two string entries; the keys are plain ASCII literals.
QVariantMap pair(const char *firstKey, const QString &first, const char *secondKey,
                 const QString &second) {
    return {{QLatin1String(firstKey), first}, {QLatin1String(secondKey), second}};
}

// The value is the count as text, and the label is the form that plural picks for that count. The
// three forms are UTF-8 literals, so they go through fromUtf8.
QVariantMap tile(qint64 n, const char *one, const char *few, const char *many) {
    return pair("value", QString::number(n), "label",
                plural(n, QString::fromUtf8(one), QString::fromUtf8(few), QString::fromUtf8(many)));
}

} // namespace

OverviewTab::OverviewTab(QObject *parent) : QObject(parent) {}

QString OverviewTab::diskCaption(const AdminStats &stats) {
    // "Свободно <free> из <total>. Файлы Кируно занимают <used>."
    return QStringLiteral("Свободно ") + fmtSize(stats.diskFree()) + QStringLiteral(" из ") +
           fmtSize(stats.diskTotal()) + QStringLiteral(". Файлы Кируно занимают ") +
           fmtSize(stats.storageUsed()) + u'.';
}

QVariantList OverviewTab::counters(const AdminStats &stats) {
    return {
        tile(stats.files(), "файл", "файла", "файлов"),
        tile(stats.folders(), "папка", "папки", "папок"),
        tile(stats.users(), "пользователь", "пользователя", "пользователей"),
        tile(stats.sessions(), "устройство", "устройства", "устройств"),
        pair("value", fmtSize(stats.storageTrash()), "label", QStringLiteral("в корзинах")),
        tile(stats.shares(), "ссылка", "ссылки", "ссылок"),
    };
}

QString OverviewTab::computerLine(const AdminStats &stats) {
    const qint64 cpus = stats.cpus();
    return stats.hostname() + QStringLiteral(" (") + stats.os() + u'/' + stats.arch() +
           QStringLiteral(", ") + QString::number(cpus) + u' ' +
           plural(cpus, QStringLiteral("ядро"), QStringLiteral("ядра"), QStringLiteral("ядер")) +
           u')';
}

QVariantList OverviewTab::facts(const AdminStats &stats) {
    return {
        pair("label", QStringLiteral("Версия"), "value", stats.version()),
        pair("label", QStringLiteral("Компьютер"), "value", computerLine(stats)),
        pair("label", QStringLiteral("Работает"), "value", fmtDuration(stats.uptime())),
        pair("label", QStringLiteral("Папка данных"), "value", stats.dataDir()),
        pair("label", QStringLiteral("Память"), "value", fmtSize(stats.memory())),
        pair("label", QStringLiteral("Превью видео"), "value",
             stats.ffmpeg() ? QStringLiteral("включены (ffmpeg найден)")
                            : QStringLiteral("выключены — установите ffmpeg")),
    };
}

QCoro::Task<> OverviewTab::load() {
    const std::shared_ptr<ApiClient> api = AppSession::currentApi();
    // Without a signed-in client, nothing loads and the old stats stay.
    if (!api) co_return;
    QCoro::Task<LoadState::Outcome> loading = m_load.run(api->adminStats(), [this](AdminStats s) {
        m_stats = std::move(s);
        emit statsChanged();
        // The callback always returns false, so an overview answer is never reported as empty,
        // unlike the activity list.
        return false;
    });
    co_await std::move(loading);
}

void OverviewTab::reload() {
    spawn(load());
}

void OverviewTab::copyAddress(const QString &url) {
    // The clipboard is used only when there is one, but the notice is shown either way.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(url);
    showSnack(QStringLiteral("Адрес скопирован"));
}
