// Puts a "Copy" button on every code block of the page; the button copies
// the block's text to the clipboard. Kept with the front-end sources; no page
// loads it.

const BUTTON_CLASS = "quorvel-copy-btn";
const COPIED_FOR_MS = 2000;

interface QuorvelWindow extends Window {
  __quorvelCopyButtons?: boolean;
}

function codeText(pre: HTMLPreElement): string {
  const code: HTMLElement | null = pre.querySelector("code");
  return (code ?? pre).innerText;
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

function addButton(pre: HTMLPreElement): void {
  if (pre.querySelector(`.${BUTTON_CLASS}`)) return;
  const button: HTMLButtonElement = document.createElement("button");
  button.className = BUTTON_CLASS;
  button.type = "button";
  button.textContent = "Copy";
  button.addEventListener("click", async (event: MouseEvent): Promise<void> => {
    event.preventDefault();
    event.stopPropagation();
    const copied: boolean = await copyText(codeText(pre));
    button.textContent = copied ? "Copied!" : "Copy";
    if (copied) {
      window.setTimeout((): void => {
        button.textContent = "Copy";
      }, COPIED_FOR_MS);
    }
  });
  if (getComputedStyle(pre).position === "static") pre.style.position = "relative";
  pre.appendChild(button);
}

function addButtons(root: ParentNode): void {
  root.querySelectorAll<HTMLPreElement>("pre").forEach(addButton);
}

(function install(): void {
  const w = window as QuorvelWindow;
  if (w.__quorvelCopyButtons) return;
  w.__quorvelCopyButtons = true;
  try {
    addButtons(document);
    const observer: MutationObserver = new MutationObserver((records: MutationRecord[]): void => {
      for (const record of records) {
        record.addedNodes.forEach((node: Node): void => {
          if (node instanceof HTMLElement) {
            if (node.matches("pre")) addButton(node as HTMLPreElement);
            addButtons(node);
          }
        });
      }
    });
    observer.observe(document.body, { childList: true, subtree: true });
  } catch {
    // The page keeps its own behaviour.
  }
})();
