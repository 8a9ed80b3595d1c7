// The run-time menus and the Choice run.
#pragma once

namespace qv::menus {

int FirstMenu();
void SecondMenu();
void UtilitiesMenu();
void RowDispatch(int r);
void ChoiceMenu();
// The Choice run for Choice c of CurrentOption (-1: none picked).
void ChoiceRun(int c);

}  // namespace qv::menus
