#include "platform/Foundation.h"

namespace orvel {

const QString emptyString = QStringLiteral("");

}  // namespace orvel
