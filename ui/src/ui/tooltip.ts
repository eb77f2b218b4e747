import type { Directive, DirectiveBinding } from "vue";

// Hover and focus help. One tooltip element per window, shared by every bound element.
export const SHOW_DELAY_MS = 400;
const EDGE_MARGIN = 8;
const GAP_ABOVE = 6;

const STYLE = `
.lq-tooltip{position:fixed;transform:translate(-50%,-100%);background:rgba(0,0,0,0.92);color:rgba(255,255,255,0.9);padding:6px 10px;border-radius:4px;font-size:11px;font-family:'Geist Mono',monospace;line-height:1.4;letter-spacing:.02em;max-width:260px;text-align:center;white-space:normal;pointer-events:none;z-index:99999;opacity:0;transition:opacity .12s ease}
.lq-tooltip.lq-show{opacity:1}
.lq-tooltip.lq-below{transform:translate(-50%,0)}
.lq-has-tip{cursor:help}
.lq-has-tip-underline{text-decoration:underline dotted rgba(255,255,255,.4);text-underline-offset:3px}
`;

interface TipRecord {
  text: string;
  timer: ReturnType<typeof setTimeout> | null;
  /** Pressed since the pointer came: the focus a press gives brings no tip back. */
  pressed: boolean;
  enter: () => void;
  leave: () => void;
  press: () => void;
}

const records = new WeakMap<HTMLElement, TipRecord>();
let tipElement: HTMLDivElement | null = null;
let styleAdded = false;

function textOf(value: unknown): string {
  if (value === null || value === undefined) return "";
  return typeof value === "string" ? value : String(value);
}

function ensureTooltip(): HTMLDivElement {
  if (!styleAdded) {
    const style = document.createElement("style");
    style.textContent = STYLE;
    document.head.appendChild(style);
    styleAdded = true;
  }
  if (!tipElement) {
    tipElement = document.createElement("div");
    tipElement.className = "lq-tooltip";
    tipElement.setAttribute("role", "tooltip");
    document.body.appendChild(tipElement);
  }
  return tipElement;
}

export function showTooltip(el: HTMLElement | null, text: string): void {
  const tip = ensureTooltip();
  if (!el || !text) return;
  tip.textContent = text;
  tip.classList.add("lq-show");
  const rect = el.getBoundingClientRect();
  const half = tip.offsetWidth / 2;
  let x = rect.left + rect.width / 2;
  if (x - half < EDGE_MARGIN) x = EDGE_MARGIN + half;
  // The right edge is checked last, so it wins when the tooltip is wider than the window allows.
  if (x + half > window.innerWidth - EDGE_MARGIN) x = window.innerWidth - EDGE_MARGIN - half;
  tip.style.left = `${x}px`;
  // Above the element, unless that would leave the window (a bar along its top edge): then
  // below it. Either way it is kept inside the window.
  const height = tip.offsetHeight;
  const below = rect.top - GAP_ABOVE - height < EDGE_MARGIN;
  tip.classList.toggle("lq-below", below);
  const top = below
    ? Math.min(rect.top + rect.height + GAP_ABOVE, window.innerHeight - EDGE_MARGIN - height)
    : rect.top - GAP_ABOVE;
  tip.style.top = `${Math.max(top, below ? EDGE_MARGIN : EDGE_MARGIN + height)}px`;
}

export function hideTooltip(): void {
  tipElement?.classList.remove("lq-show");
}

function cancel(record: TipRecord): void {
  if (record.timer !== null) clearTimeout(record.timer);
  record.timer = null;
}

export const tooltip: Directive<HTMLElement, unknown, "plain"> = {
  mounted(el, binding: DirectiveBinding<unknown, "plain">) {
    if (!binding.modifiers.plain) el.classList.add("lq-has-tip", "lq-has-tip-underline");
    const record: TipRecord = {
      text: textOf(binding.value),
      timer: null,
      pressed: false,
      enter: () => {
        if (!record.text || record.pressed) return;
        cancel(record);
        record.timer = setTimeout(() => {
          record.timer = null;
          showTooltip(el, record.text);
        }, SHOW_DELAY_MS);
      },
      leave: () => {
        record.pressed = false;
        cancel(record);
        hideTooltip();
      },
      // A click does what the tip told of: the tip goes.
      press: () => {
        cancel(record);
        hideTooltip();
        record.pressed = true;
      },
    };
    records.set(el, record);
    el.addEventListener("pointerenter", record.enter);
    el.addEventListener("focus", record.enter);
    el.addEventListener("pointerleave", record.leave);
    el.addEventListener("blur", record.leave);
    el.addEventListener("pointerdown", record.press);
  },
  updated(el, binding) {
    const record = records.get(el);
    if (record) record.text = textOf(binding.value);
  },
  unmounted(el) {
    const record = records.get(el);
    if (!record) return;
    el.removeEventListener("pointerenter", record.enter);
    el.removeEventListener("focus", record.enter);
    el.removeEventListener("pointerleave", record.leave);
    el.removeEventListener("blur", record.leave);
    el.removeEventListener("pointerdown", record.press);
    cancel(record);
    records.delete(el);
    hideTooltip();
  },
};
