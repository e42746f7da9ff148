#include "platform/desktop/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <filesystem>

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/file_arguments.h"
#include "platform/desktop/mpris_service.h"

namespace brisola::desktop {

namespace {
constexpr int kHandOffTimeoutMs = 5000;
// A player claims its name before it builds its window (a few hundred milliseconds on a
// loaded machine) and serves its object only then.
constexpr auto kStartingPlayerPatience = std::chrono::seconds(3);
constexpr unsigned long kRetryMs = 50;
}  // namespace

SessionClaim claimSessionPlayer() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return SessionClaim::NoBus;
  const auto reply = bus.interface()->registerService(
      QString::fromLatin1(kServiceName), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return SessionClaim::NoBus;
  qCDebug(lcDesktop) << "D-Bus claim of the session's player:" << reply.value();
  return reply.value() == QDBusConnectionInterface::ServiceRegistered ? SessionClaim::Ours
                                                                      : SessionClaim::Claimed;
}

bool handToRunningPlayer(const std::vector<std::string>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QString::fromLatin1(kServiceName);
  QStringList paths;
  for (const std::string& file : files) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    // As a URI of the path's bytes: the bus carries only UTF-8, and a name need not be.
    paths << QString::fromStdString(
        fileUriFromPath(error ? file : absolute.lexically_normal().string()));
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kFilesInterface),
                                                     QStringLiteral("OpenFiles"));
  call << paths;
  const auto deadline = std::chrono::steady_clock::now() + kStartingPlayerPatience;
  for (;;) {
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOffTimeoutMs);
    qCDebug(lcDesktop) << "D-Bus OpenFiles on the running player:" << reply.type()
                       << reply.errorName();
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    // A player of ours that is still starting has the name but no object yet; anything else
    // (no holder, a holder that is not ours) takes no files.
    const bool starting = QDBusError(reply).type() == QDBusError::UnknownObject;
    if (!starting || std::chrono::steady_clock::now() >= deadline) return false;
    QThread::msleep(kRetryMs);
  }
}

}  // namespace brisola::desktop
