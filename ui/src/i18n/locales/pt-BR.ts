import type { Catalogue } from "./en";

const ptBR: Catalogue = {
  common: {
    cancel: "Cancelar",
    ok: "OK",
    save: "Salvar",
    close: "Fechar",
    dismiss: "Dispensar a notificação",
  },
  window: {
    minimize: "Minimizar a janela",
    maximize: "Maximizar a janela",
    restore: "Restaurar a janela",
    close: "Fechar a janela",
  },
  settings: {
    title: "Configurações",
    back: "Voltar ao editor",
    tabs: {
      general: "Geral",
      hotkeys: "Atalhos",
      about: "Sobre",
    },
    about: {
      description: "Captura de tela rápida e descomplicada para Linux.",
      version: "Versão",
      auto_check: "Verificar atualizações automaticamente",
      auto_check_desc: "Procurar uma nova versão ao iniciar",
      changelog: "Novidades",
      report_problem: "Relatar um problema",
      report_problem_desc: "Me mande por e-mail um relatório de erro com seus logs",
      send_diagnostics: "Enviar relatório",
      diagnostics_building: "Preparando…",
      diagnostics_failed: "Não foi possível gerar o relatório de diagnóstico",
      links: "Links",
    },
    general: {
      system: "Sistema",
      autostart: "Iniciar com o sistema",
      autostart_desc: "Abrir o Lumaquill automaticamente ao entrar no Linux",
      language: "Idioma",
      language_desc: "Escolha o idioma da interface",
      debug: "Depuração",
      logs: "Logs do aplicativo",
      logs_desc: "Abrir a pasta de logs para diagnóstico",
      open_folder: "Abrir pasta",
      autosave: "Local de salvamento",
      autosave_toggle: "Pastas personalizadas",
      autosave_toggle_desc: "Salvar capturas e vídeos nas pastas que você escolher",
      screenshot_folder: "Pasta de capturas",
      video_folder: "Pasta de vídeos",
      default_folder: "Padrão: {folder}",
      browse: "Procurar",
      browse_screenshot: "Procurar a pasta de capturas",
      browse_video: "Procurar a pasta de vídeos",
      close_to_tray: "Minimizar para a bandeja",
      close_to_tray_desc:
        "Ao fechar a janela, o aplicativo continua aberto na bandeja do sistema em vez de encerrar.",
    },
    hotkeys: {
      title: "Atalhos de teclado",
      action: "Ação",
      keys: "Atalho",
      recording: "Gravação",
      change: "Alterar o atalho de “{action}”, agora {keys}",
      change_unset: "Definir um atalho para “{action}”",
      capturing: "Pressione o novo atalho para “{action}” ou Esc para cancelar",
      actions: {
        show_app: "Mostrar a interface",
        fullscreen: "Captura da tela inteira",
        region: "Captura de uma região",
        window: "Captura de uma janela",
        record_fullscreen: "Gravar a tela",
        record_region: "Gravar uma área",
        record_window: "Gravar uma janela",
        pause_recording: "Pausar a gravação",
        stop_recording: "Parar a gravação",
        capture_toolbar: "Barra de captura",
      },
      info_title: "Informação",
      info_desc:
        "Os atalhos globais funcionam mesmo quando o Lumaquill está escondido na bandeja do sistema.",
      register_error:
        "Não foi possível registrar {shortcut}. A tecla pode estar atribuída a uma função do sistema.",
      unavailable: "Inativo: {reason}",
      unavailable_title: "Alguns atalhos não estão ativos",
      unavailable_notice:
        "Não foi possível registrar {shortcuts}. Veja o motivo em Configurações → Atalhos.",
    },
  },
  welcome: {
    title: "Boas-vindas ao Lumaquill",
    subtitle: "Uma ferramenta de captura de tela bonita e minimalista.",
    features: {
      backgrounds: {
        title: "Fundos caprichados",
        desc: "Adicione degradês e margens",
      },
      annotations: {
        title: "Anotações",
        desc: "Desenhe setas",
      },
      privacy: {
        title: "Privacidade",
        desc: "Esconda dados sensíveis em segundos",
      },
      native: {
        title: "Rápido e nativo",
        desc: "Código nativo, leve e ágil",
      },
    },
    start_button: "Começar",
    tray_hint:
      "Depois de fechado, o Lumaquill continua na bandeja do sistema — procure o ícone perto do relógio.",
  },
  editor: {
    video: {
      recording: "Gravando...",
      switch_to_screenshot: "Mudar para captura de tela",
      switch_to_video: "Mudar para vídeo",
    },
  },
  video_editor: {
    empty_state: "Nenhum vídeo carregado",
  },
  update: {
    check: "Verificar atualizações",
    checking: "Verificando…",
    available_title: "Atualização disponível",
    available_msg: "A versão {version} já está disponível.",
    download: "Baixar",
    up_to_date: "Você já está na versão mais recente.",
    failed: "Não foi possível verificar as atualizações.",
  },
  video_history: {
    save_failed: "Não foi possível salvar o vídeo no histórico. Verifique o espaço livre.",
  },
};

export default ptBR;
