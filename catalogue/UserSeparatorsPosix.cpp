#include "PriceFormat.h"

#include <langinfo.h>
#include <locale.h>

namespace catalogue {

NumberSeparators separatorsFromUserLocale() {
    locale_t user = ::newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (user == nullptr)
        return {"", "."};
    NumberSeparators separators{::nl_langinfo_l(THOUSEP, user), ::nl_langinfo_l(RADIXCHAR, user)};
    ::freelocale(user);
    if (separators.decimal.empty())
        separators.decimal = ".";
    return separators;
}

} // namespace catalogue
