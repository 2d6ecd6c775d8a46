#include "UserSeparators.h"

#include <langinfo.h>
#include <locale.h>

#include <string>
#include <utility>

namespace platform {

NumberSeparators separatorsFromUserLocale() {
    locale_t user = ::newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (user == nullptr)
        return {"", "."};
    std::string thousands = ::nl_langinfo_l(THOUSEP, user);
    std::string decimal = ::nl_langinfo_l(RADIXCHAR, user);
    ::freelocale(user);
    return {std::move(thousands), decimal.empty() ? std::string(".") : std::move(decimal)};
}

} // namespace platform
