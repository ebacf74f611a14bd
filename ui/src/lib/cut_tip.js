// A name cut short by its column shows the whole name as a tooltip once the pointer enters it.
export function cutTip(node, text) {
  let full = text;
  const enter = () => {
    if (node.scrollWidth > node.clientWidth + 1) node.title = full;
    else node.removeAttribute("title");
  };
  node.addEventListener("pointerenter", enter);
  return {
    update(next) {
      full = next;
    },
    destroy() {
      node.removeEventListener("pointerenter", enter);
    },
  };
}
