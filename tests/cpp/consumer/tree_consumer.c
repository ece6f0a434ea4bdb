/* Plain C use of the installed tree engine: the tree of two well-separated
   groups, one split between them, read through the flat arrays; a refusal
   with its status and message; a host that stops the call at once. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vorn/tree.h"

static int stop_at_once(void *host) {
    ++*(int *)host;
    return 1;
}

int main(void) {
    const double data[8] = {1.0, 1.1, 0.9, 1.2, 9.0, 9.1, 8.9, 9.2};
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.max_depth = 1;
    vorn_tree *tree = NULL;
    vorn_message message;
    if (vorn_tree_grow(data, 8, 1, &control, &tree, &message) != VORN_OK) {
        fprintf(stderr, "not grown: %s\n", message.text);
        return 1;
    }
    const int32_t *leaf_of = vorn_tree_leaf_of(tree);
    if (vorn_tree_node_count(tree) != 3 || vorn_tree_left_sizes(tree)[0] != 4 ||
        vorn_tree_thresholds(tree)[0] != 5.05 || vorn_tree_variables(tree)[0] != 0 ||
        vorn_tree_parents(tree)[0] != -1 || vorn_tree_lefts(tree)[0] != 1 || vorn_tree_rights(tree)[0] != 2 ||
        vorn_tree_variables(tree)[1] != -1 || !isnan(vorn_tree_thresholds(tree)[1]) ||
        vorn_tree_left_level_offsets(tree)[3] != 0)
        return 2;
    for (int i = 0; i < 8; ++i)
        if (leaf_of[i] != (i < 4 ? 1 : 2)) return 3;
    vorn_tree_free(tree);

    control.min_size = 1;
    if (vorn_tree_grow(data, 8, 1, &control, &tree, &message) != VORN_INVALID_INPUT || tree != NULL ||
        strstr(message.text, "smallest child") == NULL)
        return 4;

    int asked = 0;
    control.min_size = 2;
    control.cancelled = stop_at_once;
    control.host = &asked;
    if (vorn_tree_grow(data, 8, 1, &control, &tree, &message) != VORN_CANCELLED || tree != NULL || asked < 1)
        return 5;
    printf("grown, refused and stopped as asked (%s)\n", vorn_status_name(VORN_CANCELLED));
    return 0;
}
