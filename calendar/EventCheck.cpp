#include "calendar/CalendarForm.h"

// Placeholder until the event check is built.
void TForm1::Timer1Timer() {}
