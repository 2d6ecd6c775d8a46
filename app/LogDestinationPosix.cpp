#include "LogDestination.h"

namespace kiosk {

void sendLogToSystem() {}

} // namespace kiosk
