/*
 * Holds the fixed table of toolbar positions and tells whether a click on one may act and whether
 * its command needs the open base. Both answers rest on position numbers written into the code, so
 * moving a table row means changing them too.
 */
#include "NavigationButtons.h"

#include <array>

namespace NavigationButtons {

namespace {
// Rows stand in position order, since at() finds a row by its place and not by its index field.
const std::array<Button, Count> kButtons{{
    {1, "Назад", 1, "go-previous"},
    {2, "Вперед", 2, "go-next"},
    {3, nullptr, 0, nullptr},
    {4, "Поиск сообщений", 3, "edit-find"},
    {5, nullptr, 0, nullptr},
    {6, "Ответ с цитированием", 4, "mail-reply-sender"},
    {7, "Ответ с цитированием отправителю сообщения", 5, "mail-reply-all"},
    {8, "Ответить без цитирования сообщения", 6, "mail-message-new"},
    {9, "Ответить с цитированием в другой области", 7, "mail-forward"},
    {10, nullptr, 0, nullptr},
    {11, "Удалить текущее письмо", 8, "edit-delete"},
    {12, nullptr, 0, nullptr},
    {13, "Новое письмо в текущую эху", 9, "document-new"},
    {14, "Отправка письма в несколько Эх", 7, "mail-forward"},
    {15, nullptr, 0, nullptr},
    {16, "Увеличить шрифт в окне просмотра", 10, "zoom-in"},
    {17, "Уменьшить шрифт в окне просмотра", 11, "zoom-out"},
    {18, nullptr, 0, nullptr},
    {19, "Адресная Книга", 12, "x-office-address-book"},
    {20, nullptr, 0, nullptr},
    {21, "Поиск сообщений с UUE", 14, "mail-attachment"},
    {22, "Обновить список писем", 13, "view-refresh"},
    {23, nullptr, 0, nullptr},
    {24, "Печать(демо)", 16, "document-print-preview"},
}};

} // namespace

const Button &at(int index)
{
    // Returned for an index outside 1..24; its null toolTip makes it count as a separator.
    static const Button none{};
    return index >= 1 && index <= Count ? kButtons[size_t(index - 1)] : none;
}

bool Acts(int index, qint32 currentMsgNum)
{
    // With currentMsgNum 0, position 13 acts and 6 does not.
    return currentMsgNum != 0 || index == 4 || index == 13 || index == 14 || index == 19;
}

bool NeedsBase(int index)
{
    switch (index) {
    case 1: case 2: case 6: case 7: case 8: case 9: case 11: case 13: case 21:
        return true;
    default:
        return false;
    }
}

} // namespace NavigationButtons
