import { useStorage } from "@vueuse/core";
import { ref, type Ref } from "vue";
import { t } from "../i18n";
import { getVersion } from "../shell/app";
import { httpFetch } from "../shell/http";
import { openUrl } from "../shell/opener";
import { DOWNLOAD_DOMAINS, makerOrigin } from "./makerSite";
import { useNotificationStore } from "../notifications/notification";
import { isNewerVersion, readManifest } from "./updateRules";

export const AUTO_CHECK_KEY = "lumaquill-auto-check-updates";
export const UPDATE_TOAST_MS = 15000;

/** One per user (start-up, settings page): each has its own `isChecking`. */
export function useUpdateCheck() {
  const isChecking = ref(false);
  // Shared by every user in this window and followed across windows through storage events.
  const autoCheckUpdates: Ref<boolean> = useStorage(AUTO_CHECK_KEY, true, localStorage, {
    flush: "sync",
  });

  /** `silent`: report only an available update, not "up to date" or a failure. */
  async function checkForUpdates(silent = false): Promise<void> {
    if (isChecking.value) return;
    isChecking.value = true;
    const notifications = useNotificationStore();
    try {
      const current = await getVersion();
      const origin = makerOrigin();
      const response = await httpFetch(`${origin}/version.json?t=${Date.now()}`, {
        headers: { Accept: "application/json" },
      });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const manifest = readManifest(await response.json(), DOWNLOAD_DOMAINS, `${origin}/`);

      if (manifest.version && isNewerVersion(manifest.version, current)) {
        const message = t("update.available_msg", { version: manifest.version });
        notifications.add(
          manifest.notes ? `${message} ${manifest.notes}` : message,
          "update",
          UPDATE_TOAST_MS,
          {
            title: t("update.available_title"),
            actions: [
              {
                label: t("update.download"),
                primary: true,
                onClick: () => {
                  openUrl(manifest.downloadUrl).catch((error: unknown) =>
                    console.error("Failed to open the download link:", error),
                  );
                },
              },
            ],
          },
        );
      } else if (!silent) {
        notifications.add(t("update.up_to_date"), "success");
      }
    } catch (error) {
      if (!silent) notifications.add(t("update.failed"), "error");
      console.error("Update check error:", error);
    } finally {
      isChecking.value = false;
    }
  }

  return { isChecking, autoCheckUpdates, checkForUpdates };
}

export type UpdateCheck = ReturnType<typeof useUpdateCheck>;
