// What the kiosk says: numbers and prices in Russian words, and the
// sentence for each outcome of a scan.
#include "speech/words/SpokenAmount.h"
#include "speech/words/SpokenAnswer.h"

#include <gtest/gtest.h>

using namespace speech;

TEST(SpokenAmount, ReadsWholeNumbersWithAgreement) {
    const struct {
        const char *digits, *currency, *expected;
    } cases[] = {
        {"0", "сум", "ноль сумов"},
        {"1", "сум", "один сум"},
        {"2", "сум", "два сума"},
        {"4", "сум", "четыре сума"},
        {"5", "сум", "пять сумов"},
        {"11", "сум", "одиннадцать сумов"},
        {"12", "сум", "двенадцать сумов"},
        {"14", "сум", "четырнадцать сумов"},
        {"19", "сум", "девятнадцать сумов"},
        {"20", "сум", "двадцать сумов"},
        {"21", "сум", "двадцать один сум"},
        {"22", "сум", "двадцать два сума"},
        {"40", "сум", "сорок сумов"},
        {"100", "сум", "сто сумов"},
        {"101", "сум", "сто один сум"},
        {"111", "сум", "сто одиннадцать сумов"},
        {"112", "сум", "сто двенадцать сумов"},
        {"999", "сум", "девятьсот девяносто девять сумов"},
        {"1000", "сум", "тысяча сумов"},
        {"1001", "сум", "тысяча один сум"},
        {"2000", "сум", "две тысячи сумов"},
        {"5000", "сум", "пять тысяч сумов"},
        {"11000", "сум", "одиннадцать тысяч сумов"},
        {"21000", "сум", "двадцать одна тысяча сумов"},
        {"22328", "сум", "двадцать две тысячи триста двадцать восемь сумов"},
        {"48750", "сум", "сорок восемь тысяч семьсот пятьдесят сумов"},
        {"100000", "сум", "сто тысяч сумов"},
        {"1000000", "сум", "миллион сумов"},
        {"2000000", "сум", "два миллиона сумов"},
        {"1001000", "сум", "миллион одна тысяча сумов"},
        {"1000000000", "сум", "миллиард сумов"},
        {"1234567891", "руб.",
         "миллиард двести тридцать четыре миллиона пятьсот шестьдесят семь "
         "тысяч восемьсот девяносто один рубль"},
        {"999999999999999", "сум",
         "девятьсот девяносто девять триллионов девятьсот девяносто "
         "девять миллиардов девятьсот девяносто девять миллионов "
         "девятьсот девяносто девять тысяч девятьсот девяносто девять "
         "сумов"},
        {"007", "сум", "семь сумов"},
        {"-5", "сум", "минус пять сумов"},
        {"-1", "сум", "минус один сум"},
        // Beyond the quintillions each digit is read on its own.
        {"1000000000000000000000", "сум",
         "один ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль ноль "
         "ноль "
         "ноль ноль ноль ноль сумов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(amountWords(c.digits, c.currency), c.expected);
    }
}

TEST(SpokenAmount, NamesTheCurrencyAsItIsSaid) {
    const struct {
        const char *decimal, *currency, *expected;
    } cases[] = {
        // Abbreviations, signs and codes in any letter case, blanks around them.
        {"5", "руб.", "пять рублей"},
        {"2", "руб", "два рубля"},
        {"21", " Р. ", "двадцать один рубль"},
        {"3", "₽", "три рубля"},
        {"3", "RUB", "три рубля"},
        {"7", "UZS", "семь сумов"},
        {"7", "СЎМ", "семь сумов"},
        {"7", "so'm", "семь сумов"},
        {"1", "сом", "один сом"},
        {"5", "тенге", "пять тенге"},
        {"1", "₸", "один тенге"},
        // Feminine: the number agrees.
        {"1", "грн", "одна гривна"},
        {"2", "грн.", "две гривны"},
        {"5", "₴", "пять гривен"},
        {"21000", "грн", "двадцать одна тысяча гривен"},
        {"22", "гривна", "двадцать две гривны"},
        {"1", "$", "один доллар"},
        {"1", "€", "один евро"},
        {"25", "EUR", "двадцать пять евро"},
        // A name the rule does not know stands as written, after the number.
        {"3", "у.е.", "три у.е."},
        {"21", "Widgets", "двадцать один Widgets"},
        {"22328", "", "двадцать две тысячи триста двадцать восемь"},
        {"22328", "   ", "двадцать две тысячи триста двадцать восемь"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.decimal) + " " + c.currency);
        EXPECT_EQ(amountWords(c.decimal, c.currency), c.expected);
    }
}

TEST(SpokenAmount, ReadsFractions) {
    const struct {
        const char *decimal, *currency, *expected;
    } cases[] = {
        // A known currency, up to two digits: its small units.
        {"1234.5", "сум", "тысяча двести тридцать четыре сума пятьдесят тийинов"},
        {"0.25", "сум", "двадцать пять тийинов"},
        {"0.01", "руб.", "одна копейка"},
        {"2.02", "руб.", "два рубля две копейки"},
        {"5.05", "руб.", "пять рублей пять копеек"},
        {"99.9", "руб.", "девяносто девять рублей девяносто копеек"},
        {"21.21", "руб.", "двадцать один рубль двадцать одна копейка"},
        {"1.11", "грн", "одна гривна одиннадцать копеек"},
        {"-0.5", "сум", "минус пятьдесят тийинов"},
        {"10.99", "$", "десять долларов девяносто девять центов"},
        // Three digits are no whole small unit: a decimal, the currency in the genitive.
        {"1.005", "руб.", "одна целая пять тысячных рубля"},
        {"12.345", "сум", "двенадцать целых триста сорок пять тысячных сума"},
        {"0.001", "грн", "ноль целых одна тысячная гривны"},
        {"2.125", "тенге", "две целых сто двадцать пять тысячных тенге"},
        // No currency the rule knows: a decimal, the name as written.
        {"1.5", "у.е.", "одна целая пять десятых у.е."},
        {"1.5", "", "одна целая пять десятых"},
        {"21.21", "", "двадцать одна целая двадцать одна сотая"},
        {"0.02", "", "ноль целых две сотых"},
        {"-3.75", "", "минус три целых семьдесят пять сотых"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.decimal) + " " + c.currency);
        EXPECT_EQ(amountWords(c.decimal, c.currency), c.expected);
    }
}

TEST(SpokenAmount, AgreesWithEachGender) {
    const NounForms bottle{"бутылка", "бутылки", "бутылок", Gender::Feminine};
    const NounForms egg{"яйцо", "яйца", "яиц", Gender::Neuter};
    EXPECT_EQ(wholeNumberWords("1", Gender::Neuter) + " " + std::string(agreeing(egg, "1")),
              "одно яйцо");
    EXPECT_EQ(wholeNumberWords("2", Gender::Neuter) + " " + std::string(agreeing(egg, "2")),
              "два яйца");
    EXPECT_EQ(wholeNumberWords("2", Gender::Feminine) + " " + std::string(agreeing(bottle, "2")),
              "две бутылки");
    EXPECT_EQ(agreeing(bottle, "0"), "бутылок");
    EXPECT_EQ(agreeing(bottle, "113"), "бутылок");
    EXPECT_EQ(agreeing(bottle, "1021"), "бутылка");
    // The gender of the thousands is their own, not the noun's.
    EXPECT_EQ(wholeNumberWords("2002", Gender::Masculine), "две тысячи два");
    EXPECT_EQ(wholeNumberWords("2002", Gender::Feminine), "две тысячи две");
}

TEST(SpokenAnswer, SaysEachOutcome) {
    const FoundProduct milk{"22328", "сум", false, " Молоко «Весёлый молочник» 3,2% 1 л "};
    const FoundProduct bread{"1234.5", "сум", true, "Хлеб"};
    const struct {
        std::string answer, expected;
    } cases[] = {
        {foundAnswer(milk, false), "двадцать две тысячи триста двадцать восемь сумов. С учётом "
                                   "НДС. Молоко «Весёлый молочник» 3,2% 1 л"},
        {foundAnswer(bread, false),
         "тысяча двести тридцать четыре сума пятьдесят тийинов. Без НДС. Хлеб"},
        {foundAnswer(bread, true), "тысяча двести тридцать четыре сума пятьдесят тийинов. Без "
                                   "НДС. Цена по копии каталога. Хлеб"},
        {foundAnswer({"7", "сум", false, "<b>Bold</b> & Co."}, false),
         "семь сумов. С учётом НДС. <b>Bold</b> & Co."},
        {foundAnswer({"7", "сум", false, ""}, false), "семь сумов. С учётом НДС."},
        {notFoundAnswer("", false), "Товар не найден."},
        {notFoundAnswer("  ТОВАР НЕ НАЙДЕН  ", false), "ТОВАР НЕ НАЙДЕН."},
        {notFoundAnswer("Спросите продавца!", false), "Спросите продавца!"},
        {notFoundAnswer("", true), "Товар не найден. Поиск по копии каталога."},
        {failureAnswer(Failure::NoConnection),
         "Нет связи с каталогом цен. Обратитесь к сотруднику магазина."},
        {failureAnswer(Failure::LookupFailed),
         "Ошибка при поиске цены. Обратитесь к сотруднику магазина."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, c.expected);
}
