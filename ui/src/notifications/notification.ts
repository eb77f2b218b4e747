import { defineStore } from "pinia";
import { ref } from "vue";

export type NotificationType = "info" | "success" | "warning" | "error" | "update";

export interface NotificationAction {
  label: string;
  onClick: () => void;
  primary?: boolean;
}

export interface NotificationOptions {
  title?: string;
  actions?: NotificationAction[];
}

export interface AppNotification extends NotificationOptions {
  id: string;
  message: string;
  type: NotificationType;
  /** Milliseconds until the entry removes itself; 0 or less keeps it until closed. */
  duration: number;
}

export const DEFAULT_DURATION = 3000;

/** The notifications of this window, oldest first. Callers pass texts already translated. */
export const useNotificationStore = defineStore("notification", () => {
  const notifications = ref<AppNotification[]>([]);

  function remove(id: string): void {
    notifications.value = notifications.value.filter((n) => n.id !== id);
  }

  function add(
    message: string,
    type: NotificationType = "info",
    duration: number = DEFAULT_DURATION,
    options?: NotificationOptions,
  ): void {
    const id = `${Date.now()}${Math.random()}`;
    const entry: AppNotification = { id, message, type, duration };
    if (options?.title !== undefined) entry.title = options.title;
    if (options?.actions !== undefined) entry.actions = options.actions;
    notifications.value.push(entry);
    if (duration > 0) setTimeout(() => remove(id), duration);
  }

  return { notifications, add, remove };
});
