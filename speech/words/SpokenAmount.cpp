#include "SpokenAmount.h"

#include "settings/Text.h"

#include <algorithm>
#include <array>

namespace speech {
namespace {

constexpr std::array<std::string_view, 10> unitsMasculine = {
    "", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
constexpr std::array<std::string_view, 10> teens = {
    "десять",     "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
    "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
constexpr std::array<std::string_view, 10> tens = {
    "",          "",           "двадцать",  "тридцать",    "сорок",
    "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
constexpr std::array<std::string_view, 10> hundreds = {
    "",        "сто",      "двести",  "триста",    "четыреста",
    "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};
constexpr std::array<std::string_view, 10> digitNames = {
    "ноль", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};

// The names of the groups of three digits above the units, from the thousands up.
constexpr NounForms groupNames[] = {
    {"тысяча", "тысячи", "тысяч", Gender::Feminine},
    {"миллион", "миллиона", "миллионов", Gender::Masculine},
    {"миллиард", "миллиарда", "миллиардов", Gender::Masculine},
    {"триллион", "триллиона", "триллионов", Gender::Masculine},
    {"квадриллион", "квадриллиона", "квадриллионов", Gender::Masculine},
    {"квинтиллион", "квинтиллиона", "квинтиллионов", Gender::Masculine},
};
constexpr std::size_t mostDigits = 3 * (std::size(groupNames) + 1);

void append(std::string& words, std::string_view word) {
    if (word.empty())
        return;
    if (!words.empty())
        words += ' ';
    words += word;
}

// 1..999 in words.
std::string groupWords(int value, Gender gender) {
    std::string words;
    append(words, hundreds[value / 100]);
    const int belowHundred = value % 100;
    if (belowHundred >= 10 && belowHundred < 20) {
        append(words, teens[belowHundred - 10]);
        return words;
    }
    append(words, tens[belowHundred / 10]);
    const int unit = belowHundred % 10;
    if (unit == 1 && gender != Gender::Masculine)
        append(words, gender == Gender::Feminine ? "одна" : "одно");
    else if (unit == 2 && gender == Gender::Feminine)
        append(words, "две");
    else
        append(words, unitsMasculine[unit]);
    return words;
}

std::string_view withoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// A currency the rule knows: its names as written in config.ini (folded
// case, without a trailing full stop), its noun and that of its hundredth.
struct Currency {
    std::array<std::string_view, 7> names; // the rest empty
    NounForms unit;
    NounForms hundredth;
};
const Currency currencies[] = {
    {{"сум", "сўм", "so'm", "soʻm", "so‘m", "uzs"},
     {"сум", "сума", "сумов", Gender::Masculine},
     {"тийин", "тийина", "тийинов", Gender::Masculine}},
    {{"рубль", "рублей", "руб", "р", "₽", "rub", "rur"},
     {"рубль", "рубля", "рублей", Gender::Masculine},
     {"копейка", "копейки", "копеек", Gender::Feminine}},
    {{"сом", "kgs"},
     {"сом", "сома", "сомов", Gender::Masculine},
     {"тыйын", "тыйына", "тыйынов", Gender::Masculine}},
    {{"тенге", "тг", "₸", "kzt"},
     {"тенге", "тенге", "тенге", Gender::Masculine},
     {"тиын", "тиына", "тиынов", Gender::Masculine}},
    {{"гривна", "гривен", "грн", "₴", "uah"},
     {"гривна", "гривны", "гривен", Gender::Feminine},
     {"копейка", "копейки", "копеек", Gender::Feminine}},
    {{"доллар", "долларов", "долл", "$", "usd"},
     {"доллар", "доллара", "долларов", Gender::Masculine},
     {"цент", "цента", "центов", Gender::Masculine}},
    {{"евро", "€", "eur"},
     {"евро", "евро", "евро", Gender::Masculine},
     {"цент", "цента", "центов", Gender::Masculine}},
};

const Currency* knownCurrency(std::string_view name) {
    std::string folded = settings::encodeUtf8(settings::foldCase(settings::decodeUtf8(name)));
    if (folded.size() > 1 && folded.back() == '.')
        folded.pop_back();
    for (const Currency& currency : currencies)
        if (!folded.empty() && std::ranges::find(currency.names, folded) != currency.names.end())
            return &currency;
    return nullptr;
}

// "пять десятых", "одна целая": the fraction's denominators by its number of digits.
constexpr NounForms denominators[] = {
    {"десятая", "десятых", "десятых", Gender::Feminine},
    {"сотая", "сотых", "сотых", Gender::Feminine},
    {"тысячная", "тысячных", "тысячных", Gender::Feminine},
};
constexpr NounForms whole = {"целая", "целых", "целых", Gender::Feminine};

std::string counted(std::string_view digits, const NounForms& noun) {
    std::string words = wholeNumberWords(digits, noun.gender);
    append(words, agreeing(noun, digits));
    return words;
}

std::string digitByDigit(std::string_view digits) {
    std::string words;
    for (const char digit : digits)
        append(words, digitNames[static_cast<std::size_t>(digit - '0')]);
    return words;
}

} // namespace

std::string_view agreeing(const NounForms& noun, std::string_view digits) {
    const std::string_view number = withoutLeadingZeros(digits);
    const int lastTwo = std::stoi(
        std::string(number.substr(number.size() - std::min<std::size_t>(2, number.size()))));
    if (lastTwo % 100 >= 11 && lastTwo % 100 <= 14)
        return noun.many;
    if (lastTwo % 10 == 1)
        return noun.one;
    if (lastTwo % 10 >= 2 && lastTwo % 10 <= 4)
        return noun.few;
    return noun.many;
}

std::string wholeNumberWords(std::string_view digits, Gender gender) {
    const std::string_view number = withoutLeadingZeros(digits);
    if (number == "0")
        return "ноль";
    if (number.size() > mostDigits)
        return digitByDigit(number);
    std::string words;
    const std::size_t groups = (number.size() + 2) / 3;
    std::size_t at = 0;
    for (std::size_t group = groups; group-- > 0;) {
        const std::size_t length = number.size() - 3 * group - at;
        const std::string_view groupDigits = number.substr(at, length);
        at += length;
        const int value = std::stoi(std::string(groupDigits));
        if (value == 0)
            continue;
        if (group == 0) {
            append(words, groupWords(value, gender));
            continue;
        }
        const NounForms& name = groupNames[group - 1];
        if (!(value == 1 && words.empty())) // "тысяча", not "одна тысяча", first
            append(words, groupWords(value, name.gender));
        append(words, agreeing(name, groupDigits));
    }
    return words;
}

std::string amountWords(std::string_view decimal, std::string_view currencyName) {
    std::string words;
    if (!decimal.empty() && decimal.front() == '-') {
        words = "минус";
        decimal.remove_prefix(1);
    }
    const std::size_t point = decimal.find('.');
    const std::string_view integer = decimal.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1);
    const std::string name = settings::trim(currencyName);
    const Currency* currency = knownCurrency(name);

    if (currency != nullptr && fraction.size() <= 2) {
        const std::string hundredths =
            std::string(fraction) + std::string(2 - fraction.size(), '0');
        const bool noHundredths = hundredths == "00";
        if (noHundredths || withoutLeadingZeros(integer) != "0")
            append(words, counted(integer, currency->unit));
        if (!noHundredths)
            append(words, counted(hundredths, currency->hundredth));
        return words;
    }
    if (fraction.empty()) {
        append(words, wholeNumberWords(integer, Gender::Masculine));
        append(words,
               currency != nullptr ? agreeing(currency->unit, integer) : std::string_view(name));
        return words;
    }
    append(words, counted(integer, whole));
    if (fraction.size() <= std::size(denominators))
        append(words, counted(fraction, denominators[fraction.size() - 1]));
    else
        append(words, digitByDigit(fraction));
    append(words, currency != nullptr ? currency->unit.few : std::string_view(name));
    return words;
}

} // namespace speech
