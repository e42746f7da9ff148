#include "platform/desktop/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <filesystem>

#include "platform/desktop/mpris_service.h"

namespace brisola::desktop {

namespace {
constexpr int kHandOffTimeoutMs = 5000;
}

bool handToRunningPlayer(const std::vector<std::string>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QString::fromLatin1(kServiceName);
  if (!bus.interface()->isServiceRegistered(service).value()) return false;
  QStringList paths;
  for (const std::string& file : files) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    paths << QString::fromStdString(error ? file : absolute.lexically_normal().string());
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kFilesInterface),
                                                     QStringLiteral("OpenFiles"));
  call << paths;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOffTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace brisola::desktop
