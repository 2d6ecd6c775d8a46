#include "SpokenAnswer.h"

#include "SpokenAmount.h"

#include "settings/Text.h"

namespace speech {
namespace {

void appendSentence(std::string& answer, std::string_view sentence) {
    if (sentence.empty())
        return;
    if (!answer.empty())
        answer += ' ';
    answer += sentence;
    if (const char last = answer.back(); last != '.' && last != '!' && last != '?')
        answer += '.';
}

constexpr std::string_view askStaff = "Обратитесь к сотруднику магазина.";

} // namespace

std::string foundAnswer(const FoundProduct& product, bool fromLocalCopy) {
    std::string answer;
    appendSentence(answer, amountWords(product.price, product.currencyName));
    appendSentence(answer, product.withoutVat ? "Без НДС" : "С учётом НДС");
    if (fromLocalCopy)
        appendSentence(answer, "Цена по копии каталога");
    // The name as it stands: no full stop after it, which would be read
    // into a name that ends in a number or an abbreviation.
    if (const std::string name = settings::trim(product.name); !name.empty())
        answer += ' ' + name;
    return answer;
}

std::string notFoundAnswer(std::string_view notFoundText, bool fromLocalCopy) {
    std::string answer;
    const std::string text = settings::trim(notFoundText);
    appendSentence(answer, text.empty() ? "Товар не найден" : text);
    if (fromLocalCopy)
        appendSentence(answer, "Поиск по копии каталога");
    return answer;
}

std::string failureAnswer(Failure failure) {
    std::string answer;
    appendSentence(answer, failure == Failure::NoConnection ? "Нет связи с каталогом цен"
                                                            : "Ошибка при поиске цены");
    appendSentence(answer, askStaff);
    return answer;
}

} // namespace speech
