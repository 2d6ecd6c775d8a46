#pragma once
// Numbers and prices read out in Russian words, as a shopper hears them:
// "двадцать две тысячи триста двадцать восемь сумов". Plain rules of the
// language, every input an argument.
#include <string>
#include <string_view>

namespace speech {

enum class Gender { Masculine, Feminine, Neuter };

// A noun as it follows a whole number: "один рубль", "два рубля", "пять
// рублей". `few` is also the form after a fraction ("полторы" aside:
// "две целых пять десятых рубля").
struct NounForms {
    std::string_view one;
    std::string_view few;
    std::string_view many;
    Gender gender;
};

// The form that follows the whole number written with these decimal digits:
// 1, 21, 101 take `one`; 2-4, 22-24 `few`; 0, 5-20, 25-30, 111-114 `many`.
std::string_view agreeing(const NounForms& noun, std::string_view digits);

// The whole number written with these decimal digits (leading zeros allowed,
// at least one digit), in words agreeing with a noun of `gender`: "двадцать
// одна тысяча", "две тысячи". A leading one of a thousand or more is left
// out, as it is said ("тысяча двести", "миллион"). Beyond the quintillions
// (21 digits) each digit is read on its own.
std::string wholeNumberWords(std::string_view digits, Gender gender);

// A price as formatPrice writes it without grouping ("-1234.5", at most
// three fraction digits), in words with the currency config.ini names.
// A currency the rule knows, by its name, abbreviation, sign or code in any
// letter case ("сум", "руб.", "₽", "UZS"), agrees with the number, and a
// fraction of at most two digits is read in its small units ("тысяча
// двести тридцать четыре сума пятьдесят тийинов"); a longer fraction is
// read as a decimal ("одна целая пять тысячных рубля"). Any other name is
// read as it stands after the number; an empty one is left out.
std::string amountWords(std::string_view decimal, std::string_view currencyName);

} // namespace speech
