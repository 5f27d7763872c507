/*
 * Keeps a single process-wide Session and answers right checks against its user's flags, showing a
 * warning box when a checked right is refused.
 */
#include "kit/session.h"

#include "kit/dialogs.h"

namespace lumora::kit {

Session& session() {
    // Built on the first call; every caller after that gets this same object.
    static Session s;
    return s;
}

bool rightGranted(const CurrentUser& user, const QString& flag) {
    const auto it = user.flags.constFind(flag);
    return it != user.flags.constEnd() && *it == QLatin1String("True");
}

bool hasRight(const QString& flag) {
    return rightGranted(session().user, flag);
}

bool checkRight(const QString& flag, QWidget* parent) {
    if (hasRight(flag)) return true;
    dialogs::warn(QStringLiteral("Uyarı"), QStringLiteral("Yetkiniz Yok !"), parent);
    return false;
}

}  // namespace lumora::kit
