/*
 * Shows the continue prompt in colour 10 and leaves colour 14 set.
 */
#include "drill/store.h"

namespace drill {

void waitForKey(rt::Runtime& run) {
    run.locate(24, 25);
    run.setColour(10, 0);
    run.print("< PRESS ANY KEY TO CONTINUE >");
    run.waitKey();
    run.setColour(14, 0);
}

}  // namespace drill
