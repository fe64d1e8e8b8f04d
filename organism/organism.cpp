#include "organism/organism.h"
#include "organism/wrap16.h"

void organism::settrait(std::int16_t number1) {
    trait[number1] = 1;
}

void organism::unsettrait(std::int16_t number1) {
    trait[number1] = 0;
}

void organism::infertile() {
    fertile = 0;
    turns = 35;
}

void organism::refertile() {
    fertile = 1;
}

std::int16_t organism::killbonus() const {
    std::int16_t bonus = 0;
    if (trait[2] == 1) {
        bonus = wrap16(bonus + 10);
    }
    if (trait[3] == 1) {
        bonus = wrap16(bonus - 10);
    }
    return bonus;
}

std::int16_t organism::kidbonus() const {
    std::int16_t bonus = 0;
    if (trait[0] == 1) {
        bonus = wrap16(bonus + 2);
    }
    if (trait[1] == 1) {
        bonus = wrap16(bonus - 2);
    }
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
    fertile = 1;
}

void organism::changex(std::int16_t change) {
    xchange = wrap16(xchange + change);
}

void organism::changey(std::int16_t change) {
    ychange = wrap16(ychange + change);
}
