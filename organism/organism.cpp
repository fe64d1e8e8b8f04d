/*
 * Updates an organism's own record and derives its fight and litter bonuses from its trait marks,
 * drawing nothing; a mark counts only when it is exactly 1.
 */
#include "organism/organism.h"
#include "organism/wrap16.h"

// number1 must be 0 to 3: the index is not checked.
void organism::settrait(std::int16_t number1) {
    trait[number1] = 1;
}

void organism::unsettrait(std::int16_t number1) {
    trait[number1] = 0;
}

void organism::infertile() {
    fertile = 0;
    // Must equal the default infertile_period in rules, or the two overloads disagree.
    turns = 35;
}

void organism::refertile() {
    fertile = 1;
}

// Both bonuses by selects rather than branches: a fight reads them for organisms met in no
// order a predictor learns.
std::int16_t organism::killbonus() const {
    std::int16_t bonus = 0;
    bonus = wrap16(bonus + (trait[2] == 1 ? 10 : 0));
    // Carrying both traits cancels out: 10 - 10 = 0.
    bonus = wrap16(bonus - (trait[3] == 1 ? 10 : 0));
    return bonus;
}

std::int16_t organism::kidbonus() const {
    std::int16_t bonus = 0;
    bonus = wrap16(bonus + (trait[0] == 1 ? 2 : 0));
    bonus = wrap16(bonus - (trait[1] == 1 ? 2 : 0));
    return bonus;
}

void organism::initiate(std::int16_t colora, std::int16_t xa, std::int16_t ya,
                        std::int16_t xchangea, std::int16_t ychangea, std::int16_t sizea,
                        std::int16_t exista) {
    color = colora;
    x = xa;
    y = ya;
    xchange = xchangea;
    ychange = ychangea;
    size = sizea;
    exist = exista;
    // A reused slot becomes fertile even if turns still holds an earlier count.
    fertile = 1;
}

void organism::changex(std::int16_t change) {
    // Past the 16-bit range the sum wraps: 32767 + 1 gives -32768.
    xchange = wrap16(xchange + change);
}

void organism::changey(std::int16_t change) {
    ychange = wrap16(ychange + change);
}
