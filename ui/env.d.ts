/// <reference types="vite/client" />

declare module "*.vue" {
  import type { DefineComponent } from "vue";
  const component: DefineComponent<object, object, unknown>;
  export default component;
}

/** The export's pixel conversions as a WebAssembly module, base64 (vite.config.ts builds it). */
declare module "virtual:pictures-wasm" {
  const base64: string;
  export default base64;
}
