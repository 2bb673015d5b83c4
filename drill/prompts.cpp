/*
 * Shows the continue prompt on row 24 and waits for a key.
 */
#include "drill/prompts.h"

namespace drill {

void waitForKey(rt::Runtime& run) {
    run.locate(24, 25);
    run.setColour(10);
    run.print("< PRESS ANY KEY TO CONTINUE >");
    run.waitKey();
    run.setColour(14);
}

}  // namespace drill
