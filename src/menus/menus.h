// The run-time menus and the Choice run. The menus open the editor and ask
// help, both below them, which never call back up; the resident mode above
// them, which starts them, hands its Unload check down as a function
// (RunState::VectorCheck) rather than being called.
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
