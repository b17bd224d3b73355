#include "calendar/CalendarForm.h"

// Placeholder until the warning window is built.
void TForm1::ShowObsoleteEvents() {}
