// The column widths of a table from its cells' content.
#include "view/html_table.h"

void CHtmlTable::ComputeColumnWidths(int available, int inset) {
    (void)available;
    (void)inset;
}

void CHtmlTable::DistributeWidths(int available, int inset) {
    ComputeColumnWidths(available, inset);
}
