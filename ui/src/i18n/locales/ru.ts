import type { Catalogue } from "./en";

const ru: Catalogue = {
  common: {
    cancel: "Отмена",
    ok: "ОК",
    save: "Сохранить",
    close: "Закрыть",
    dismiss: "Скрыть уведомление",
  },
  window: {
    minimize: "Свернуть окно",
    maximize: "Развернуть окно",
    restore: "Восстановить окно",
    close: "Закрыть окно",
  },
  settings: {
    title: "Настройки",
    back: "Назад к редактору",
    tabs: {
      general: "Общие",
      hotkeys: "Горячие клавиши",
      about: "О программе",
    },
    about: {
      description: "Быстрый захват экрана для Linux — без лишней суеты.",
      version: "Версия",
      auto_check: "Проверять обновления автоматически",
      auto_check_desc: "Искать новую версию при запуске",
      changelog: "Список изменений",
      report_problem: "Сообщить о проблеме",
      report_problem_desc: "Отправьте мне отчёт об ошибке вместе с журналами",
      send_diagnostics: "Отправить отчёт",
      diagnostics_building: "Подготовка…",
      diagnostics_failed: "Не удалось собрать диагностический отчёт",
      links: "Ссылки",
    },
    general: {
      system: "Система",
      autostart: "Запуск при входе в систему",
      autostart_desc: "Автоматически открывать Lumaquill при входе в Linux",
      language: "Язык",
      language_desc: "Выберите язык интерфейса",
      debug: "Отладка",
      logs: "Журналы приложения",
      logs_desc: "Открыть папку с журналами для диагностики",
      open_folder: "Открыть папку",
      autosave: "Место сохранения",
      autosave_toggle: "Свои папки для сохранения",
      autosave_toggle_desc: "Сохранять скриншоты и видео в выбранные папки",
      screenshot_folder: "Папка для скриншотов",
      video_folder: "Папка для видео",
      default_folder: "По умолчанию: {folder}",
      browse: "Обзор",
      browse_screenshot: "Обзор: папка для скриншотов",
      browse_video: "Обзор: папка для видео",
      close_to_tray: "Сворачивать в трей",
      close_to_tray_desc:
        "При закрытии окна приложение не завершается, а продолжает работать в системном трее.",
    },
    hotkeys: {
      title: "Горячие клавиши",
      action: "Действие",
      keys: "Сочетание",
      recording: "Запись",
      change: "Изменить сочетание для «{action}», сейчас {keys}",
      change_unset: "Назначить сочетание для «{action}»",
      capturing: "Нажмите новое сочетание для «{action}» или Escape для отмены",
      actions: {
        show_app: "Показать интерфейс",
        fullscreen: "Скриншот всего экрана",
        region: "Скриншот области",
        window: "Скриншот окна",
        record_fullscreen: "Запись экрана",
        record_region: "Запись области",
        record_window: "Запись окна",
        pause_recording: "Приостановить запись",
        stop_recording: "Остановить запись",
        capture_toolbar: "Панель захвата",
      },
      info_title: "Информация",
      info_desc:
        "Глобальные сочетания клавиш работают, даже когда Lumaquill свёрнут в системный трей.",
      register_error:
        "Не удалось назначить {shortcut}. Возможно, это сочетание уже занято системной функцией.",
      unavailable: "Не действует: {reason}",
      unavailable_title: "Некоторые сочетания клавиш не действуют",
      unavailable_notice:
        "Не удалось назначить {shortcuts}. Причина указана в разделе Настройки → Горячие клавиши.",
    },
  },
  welcome: {
    title: "Добро пожаловать в Lumaquill",
    subtitle: "Красивый и минималистичный инструмент для скриншотов.",
    features: {
      backgrounds: {
        title: "Красивые фоны",
        desc: "Градиенты и отступы",
      },
      annotations: {
        title: "Пометки",
        desc: "Рисуйте стрелки",
      },
      privacy: {
        title: "Приватность",
        desc: "Скройте личные данные за секунды",
      },
      native: {
        title: "Быстро и нативно",
        desc: "Нативный код: лёгкий и шустрый",
      },
    },
    start_button: "Начать",
    tray_hint: "После закрытия Lumaquill остаётся в системном трее — ищите значок рядом с часами.",
  },
  editor: {
    video: {
      recording: "Идёт запись...",
      switch_to_screenshot: "Переключиться на скриншоты",
      switch_to_video: "Переключиться на видео",
    },
  },
  video_editor: {
    empty_state: "Видео не загружено",
  },
  update: {
    check: "Проверить обновления",
    checking: "Проверяем…",
    available_title: "Доступно обновление",
    available_msg: "Доступна версия {version}.",
    download: "Скачать",
    up_to_date: "У вас последняя версия.",
    failed: "Не удалось проверить обновления.",
  },
  video_history: {
    save_failed: "Не удалось сохранить видео в историю. Проверьте свободное место.",
  },
};

export default ru;
