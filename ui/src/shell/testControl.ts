// Whether the core runs under the test control channel, where test-only commands exist.
import { invoke } from "./core";

/** True only when the core answers its test echo command, which a normal run does not have. */
export const underTestControl = (): Promise<boolean> =>
  invoke("lq_test_echo_args", {}).then(
    () => true,
    () => false,
  );
