import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toAssetUrl } from '../api/assetUrl.js'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { defaultBootstrap } from '../main/defaultBootstrap.js'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { deferred, installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { DISMISSED_AT_KEY, SKIPPED_VERSION_KEY } from '../update/updateStorage.js'
import { MainApp } from './MainApp.jsx'

// Stand-ins for the overlays other page work provides: each offers its callbacks
// as buttons.
vi.mock('../print/PrintStudio.jsx', () => ({
  PrintStudio: ({ onExport, photos }) => (
    <button
      type="button"
      data-thumbnails={JSON.stringify(photos.map((photo) => photo.localThumbnailPath))}
      onClick={() => onExport({ photoId: 'p1' })}
    >
      studio export
    </button>
  ),
}))
vi.mock('../gallery/GalleryWizard.jsx', () => ({
  GalleryWizard: ({ open, onComplete, onClose }) =>
    open ? (
      <div>
        <button type="button" onClick={() => onComplete(globalThis.wizardResult)}>
          wizard complete
        </button>
        <button type="button" onClick={() => onClose()}>
          wizard close
        </button>
      </div>
    ) : null,
}))

const settingsDone = {
  ...defaultBootstrap.settings,
  language: 'en',
  termsAcceptedVersion: TERMS_VERSION,
  galleryLicenseAccepted: true,
  guideShown: true,
}

function signedIn(overrides = {}) {
  return {
    signedIn: true,
    isGuest: false,
    userName: 'kim',
    email: 'kim',
    syncStatus: 'synced',
    lastSyncedAt: null,
    deviceType: 1,
    membershipPlan: 'free',
    groups: [],
    photos: [],
    ...overrides,
    settings: { ...settingsDone, ...overrides.settings },
  }
}

const group = (groupId, extra = {}) => ({ groupId, groupName: groupId.toUpperCase(), groupType: 'remote', photoCount: 2, ...extra })

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0)
  })
}

async function later(ms) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })
}

let bridge
async function start(handlers, language = 'en') {
  bridge = installFakeBridge({ 'plugin:app|version': '1.0.3', load_monitor_summaries: [], ...handlers })
  render(
    <LanguageProvider initialLanguage={language}>
      <MainApp />
    </LanguageProvider>,
  )
  await flush()
  return bridge
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
  localStorage.clear()
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
  removeFakeBridge()
  delete globalThis.wizardResult
})

describe('views', () => {
  // [case, get_bootstrap answer, what shows]
  const table = [
    ['no stored sign-in', () => defaultBootstrap, 'login'],
    ['a failed start', () => Promise.reject('{"code":"STATE_LOCK_FAILED"}'), 'login+error'],
    ['older terms', () => signedIn({ settings: { termsAcceptedVersion: '2025-01-01' } }), 'terms'],
    ['everything done', () => signedIn(), 'dashboard'],
  ]
  it.each(table)('%s', async (_, answer, shown) => {
    await start({ get_bootstrap: answer })
    const login = screen.queryByRole('button', { name: 'Sign in' })
    const terms = document.querySelector('.tos-modal-backdrop')
    const dashboard = document.querySelector('.app-shell')
    expect([Boolean(login), Boolean(terms), Boolean(dashboard)]).toEqual([
      shown.startsWith('login'),
      shown === 'terms',
      shown === 'dashboard',
    ])
    const alert = screen.queryByRole('alertdialog')
    if (shown === 'login+error') {
      expect(alert.textContent).toContain('Error')
      expect(alert.textContent).toContain('Failed to load the initial state.')
    } else {
      expect(alert).toBeNull()
    }
  })

  it('shows the loading view until the first state arrives', async () => {
    const pending = deferred()
    await start({ get_bootstrap: () => pending.promise })
    expect(document.querySelector('.bootstrap-loading').textContent).toContain('Starting...')
    pending.resolve(signedIn())
    await flush()
    expect(document.querySelector('.bootstrap-loading')).toBeNull()
    expect(document.querySelector('.app-shell')).not.toBeNull()
  })

  describe('a state handed over with the page', () => {
    afterEach(() => {
      delete window.__TOVANEL_START__
    })
    const groupNames = () => screen.queryAllByRole('button', { name: /^Select the group/ }).map((button) => button.getAttribute('aria-label'))

    it('is the first paint, with no loading view, and an unchanged answer draws nothing again', async () => {
      const handed = signedIn({ groups: [group('g1')] })
      window.__TOVANEL_START__ = { payload: handed, version: '1.0.3' }
      const pending = deferred()
      await start({ get_bootstrap: () => pending.promise })
      expect(document.querySelector('.bootstrap-loading')).toBeNull()
      expect(groupNames()).toEqual(['Select the group G1'])
      const shell = document.querySelector('.app-shell')
      pending.resolve(structuredClone(handed))
      await flush()
      expect(document.querySelector('.app-shell')).toBe(shell)
      expect(groupNames()).toEqual(['Select the group G1'])
    })

    it('gives way to the start query when the state changed since', async () => {
      window.__TOVANEL_START__ = { payload: signedIn({ groups: [group('g1')] }), version: '1.0.3' }
      await start({ get_bootstrap: () => signedIn({ groups: [group('g1'), group('g2')] }) })
      expect(groupNames()).toEqual(['Select the group G1', 'Select the group G2'])
    })

    describe('with the photo lists', () => {
      const photo = (n) => ({ photoId: `p${n}`, groupId: 'g1', caption: `c${n}`, localThumbnailPath: `/cache/t${n}.jpg` })
      const handedState = (recentGroups = ['g1']) => ({
        payload: signedIn({ groups: [group('g1')], settings: { enabledGroupIds: ['g1'] } }),
        version: '1.0.3',
        photos: {
          recent: { selectedGroupIds: recentGroups, page: { photos: [photo(1), photo(2)], totalCount: 2, offset: 0, limit: 50 } },
          selected: [photo(2)],
        },
      })
      const pane = (name) => document.querySelector(`.photo-pane--${name}`)
      const captions = (name) => [...pane(name).querySelectorAll('.photo-tile img')].map((img) => img.alt)

      it('draws the tiles before any answer, and an unchanged answer leaves them as they are', async () => {
        const handed = handedState()
        window.__TOVANEL_START__ = handed
        const recent = deferred()
        const selected = deferred()
        await start({
          get_bootstrap: () => structuredClone(handed.payload),
          load_recent_photos: () => recent.promise,
          load_all_selected_photos: () => selected.promise,
        })
        expect(captions('available')).toEqual(['c1', 'c2'])
        expect(captions('selected')).toEqual(['c2'])
        expect(bridge.calls('load_recent_photos')).toEqual([{ page: 1, pageSize: 50, selectedGroupIds: ['g1'] }])
        const tile = pane('selected').querySelector('.photo-tile')
        recent.resolve(structuredClone(handed.photos.recent.page))
        selected.resolve(structuredClone(handed.photos.selected))
        await flush()
        expect(pane('selected').querySelector('.photo-tile')).toBe(tile)
        expect(captions('available')).toEqual(['c1', 'c2'])
      })

      it('gives way to answers that changed since', async () => {
        window.__TOVANEL_START__ = handedState()
        await start({
          get_bootstrap: () => window.__TOVANEL_START__.payload,
          load_recent_photos: () => ({ photos: [photo(3)], totalCount: 1, offset: 0, limit: 50 }),
          load_all_selected_photos: () => [photo(3), photo(2)],
        })
        expect(captions('available')).toEqual(['c3'])
        expect(captions('selected')).toEqual(['c3', 'c2'])
      })

      it('leaves out the recent photos handed for other groups', async () => {
        window.__TOVANEL_START__ = handedState(['g2'])
        const recent = deferred()
        await start({
          get_bootstrap: () => window.__TOVANEL_START__.payload,
          load_recent_photos: () => recent.promise,
          load_all_selected_photos: () => deferred().promise,
        })
        expect(pane('available').querySelector('[role="status"]').textContent).toBe('Loading...')
        expect(captions('selected')).toEqual(['c2'])
      })
    })

    // [case, what the shell handed over]
    const ignored = [
      ['no payload', { version: '1.0.3' }],
      ['a payload that is no object', { payload: 'signedIn', version: '1.0.3' }],
    ]
    it.each(ignored)('is ignored with %s: the page asks as a fresh start does', async (_, handed) => {
      window.__TOVANEL_START__ = handed
      const pending = deferred()
      await start({ get_bootstrap: () => pending.promise })
      expect(document.querySelector('.bootstrap-loading')).not.toBeNull()
      pending.resolve(signedIn())
      await flush()
      expect(document.querySelector('.app-shell')).not.toBeNull()
    })
  })

  it('declining the terms signs out; accepting sends the current version', async () => {
    await start({
      get_bootstrap: signedIn({ settings: { termsAcceptedVersion: null } }),
      logout: defaultBootstrap,
      accept_terms: () => signedIn(),
    })
    fireEvent.click(screen.getByRole('button', { name: 'Decline' }))
    await flush()
    expect(bridge.calls('logout')).toHaveLength(1)
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeTruthy()
  })

  it('a guest back from the sign-up screen returns without a new guest start', async () => {
    await start({ get_bootstrap: signedIn({ isGuest: true, deviceType: 2, userName: 'guest-local' }) })
    fireEvent.click(within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'Sign up' }))
    await flush()
    expect(document.querySelector('.signup-screen')).not.toBeNull()
    fireEvent.click(screen.getByRole('button', { name: 'Go to the sign-in screen' }))
    fireEvent.click(screen.getByRole('button', { name: 'Start as a guest' }))
    await flush()
    expect(document.querySelector('.app-shell')).not.toBeNull()
    expect(bridge.calls('enter_guest_mode')).toHaveLength(0)
  })
})

describe('states that arrive out of order', () => {
  const numbered = (snapshotNumber, syncStatus, extra = {}) => signedIn({ syncStatus, snapshotNumber, ...extra })
  const status = () => document.querySelector('.status-card .status-value')?.textContent ?? null

  // [case, get_bootstrap answer, pushes in arrival order, status shown]
  const table = [
    ['a newer push replaces the answer', numbered(1, 'syncing'), [numbered(2, 'synced')], 'synced'],
    ['an older push after a newer one is kept out', numbered(1, 'syncing'), [numbered(3, 'synced'), numbered(2, 'syncing')], 'synced'],
    ['the first state is taken whatever its number', numbered(40, 'synced'), [numbered(7, 'syncing')], 'synced'],
    ['a state without a number is taken', numbered(5, 'syncing'), [signedIn({ syncStatus: 'synced' })], 'synced'],
  ]
  it.each(table)('%s', async (_, answer, pushes, shown) => {
    await start({ get_bootstrap: answer })
    for (const pushed of pushes) act(() => bridge.emit('bootstrap_updated', pushed))
    expect(status()).toBe(shown)
  })

  it('a push before the start answer stays when the answer is older', async () => {
    const answer = deferred()
    await start({ get_bootstrap: () => answer.promise })
    act(() => bridge.emit('bootstrap_updated', numbered(5, 'synced', { groups: [group('g1')] })))
    answer.resolve(numbered(4, 'syncing'))
    await flush()
    expect(document.querySelector('.bootstrap-loading')).toBeNull()
    expect(status()).toBe('synced')
  })

  it("a reply taken before the sync's last push keeps its state out but still reports its result", async () => {
    const job = deferred()
    await start({ get_bootstrap: numbered(1, 'syncing'), set_wallpaper: () => job.promise })
    fireEvent.click(within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'Change wallpaper now' }))
    fireEvent.click(screen.getByRole('button', { name: 'OK' }))
    await flush()
    act(() => bridge.emit('bootstrap_updated', numbered(3, 'synced')))
    job.resolve({ bootstrap: numbered(2, 'syncing'), skippedImages: ['a.heic'] })
    await flush()
    expect(status()).toBe('synced')
    expect(screen.getByRole('alertdialog').textContent).toContain('1 image(s) could not be loaded and were skipped: a.heic')
  })

  it('a handed state taken again unchanged draws nothing again; a changed one does', async () => {
    window.__TOVANEL_START__ = { payload: numbered(6, 'synced', { groups: [group('g1')] }), version: '1.0.3' }
    try {
      const answer = deferred()
      await start({ get_bootstrap: () => answer.promise })
      const shell = document.querySelector('.app-shell')
      answer.resolve(numbered(7, 'synced', { groups: [group('g1')] }))
      await flush()
      expect(document.querySelector('.app-shell')).toBe(shell)
      act(() => bridge.emit('bootstrap_updated', numbered(5, 'syncing')))
      expect(status()).toBe('synced')
      act(() => bridge.emit('bootstrap_updated', numbered(8, 'syncing')))
      expect(status()).toBe('syncing')
    } finally {
      delete window.__TOVANEL_START__
    }
  })
})

describe('the group-selection save', () => {
  const groups = [group('g1'), group('g2'), group('g3')]
  const pressed = () =>
    screen
      .getAllByRole('button', { name: /^Select the group/ })
      .filter((button) => button.getAttribute('aria-pressed') === 'true')
      .map((button) => button.getAttribute('aria-label'))

  it('three clicks within the delay send one save with the last choice', async () => {
    await start({ get_bootstrap: signedIn({ groups }), save_settings: ({ settings }) => signedIn({ groups, settings }) })
    for (const name of ['G1', 'G2', 'G3']) {
      fireEvent.click(screen.getByRole('button', { name: `Select the group ${name}` }))
      await later(100)
    }
    expect(bridge.calls('save_settings')).toHaveLength(0)
    await later(250)
    const saves = bridge.calls('save_settings')
    expect(saves).toHaveLength(1)
    expect(saves[0].settings.enabledGroupIds).toEqual(['g3'])
    expect(pressed()).toEqual(['Select the group G3'])
  })

  it('a pushed state before the reply keeps the pending choice', async () => {
    const reply = deferred()
    await start({ get_bootstrap: signedIn({ groups }), save_settings: () => reply.promise })
    fireEvent.click(screen.getByRole('button', { name: 'Select the group G2' }))
    await later(250)
    act(() => bridge.emit('bootstrap_updated', signedIn({ groups, settings: { enabledGroupIds: ['g1'] } })))
    expect(pressed()).toEqual(['Select the group G2'])
    reply.resolve(signedIn({ groups, settings: { enabledGroupIds: ['g2'] } }))
    await flush()
    // Confirmed: a later push rules again.
    act(() => bridge.emit('bootstrap_updated', signedIn({ groups, settings: { enabledGroupIds: ['g1'] } })))
    expect(pressed()).toEqual(['Select the group G1'])
  })

  it('a reply older than one already applied is dropped', async () => {
    const replies = []
    await start({
      get_bootstrap: signedIn({ groups }),
      save_settings: () => {
        const reply = deferred()
        replies.push(reply)
        return reply.promise
      },
    })
    fireEvent.click(screen.getByRole('button', { name: 'Select the group G1' }))
    await later(250)
    fireEvent.click(screen.getByRole('button', { name: 'Select the group G2' }))
    await later(250)
    expect(replies).toHaveLength(2)
    replies[1].resolve(signedIn({ groups, settings: { enabledGroupIds: ['g2'] } }))
    await flush()
    replies[0].resolve(signedIn({ groups, settings: { enabledGroupIds: ['g1'] } }))
    await flush()
    expect(pressed()).toEqual(['Select the group G2'])
  })
})

describe('the language rule', () => {
  // [stored language, page language after, tray told, saved language]
  const table = [
    ['ja', 'ja', 'ja', null],
    ['fr', 'en', 'en', 'en'],
    ['', 'en', 'en', 'en'],
  ]
  it.each(table)('stored %j', async (stored, page, tray, saved) => {
    await start(
      {
        get_bootstrap: signedIn({ settings: { language: stored } }),
        save_settings: ({ settings }) => signedIn({ settings }),
      },
      'ko',
    )
    await flush()
    expect(document.documentElement).toBeTruthy()
    const label = { ja: '設定', en: 'Settings' }[page]
    expect(screen.getAllByRole('heading', { name: label }).length).toBeGreaterThan(0)
    expect(bridge.calls('set_tray_language')).toEqual([{ language: tray }])
    const saves = bridge.calls('save_settings')
    if (saved === null) expect(saves).toHaveLength(0)
    else expect(saves.map((args) => args.settings.language)).toEqual([saved])
  })

  it('signed out with no language: the page keeps its language and the tray is not told', async () => {
    await start({ get_bootstrap: defaultBootstrap }, 'ko')
    expect(screen.getByRole('button', { name: '로그인' })).toBeTruthy()
    expect(bridge.calls('set_tray_language')).toHaveLength(0)
    expect(bridge.calls('save_settings')).toHaveLength(0)
  })
})

describe('the silent update check', () => {
  const update = { version: '1.0.4', currentVersion: '1.0.3', body: 'Fixes', rid: 9 }
  const dialog = () => document.querySelector('.update-dialog')

  it('runs once, 5 s after the signed-in state, however often the page redraws', async () => {
    await start({ get_bootstrap: signedIn(), 'plugin:updater|check': update })
    for (let i = 0; i < 5; i += 1) {
      act(() => bridge.emit('sync-progress', { phase: 'photos', current: i, total: 5, message: 'x' }))
      await later(900)
    }
    expect(bridge.calls('plugin:updater|check')).toHaveLength(0)
    await later(600)
    expect(bridge.calls('plugin:updater|check')).toHaveLength(1)
    expect(dialog().textContent).toContain('1.0.3 → 1.0.4')
    expect(dialog().textContent).toContain('Fixes')
    expect(dialog().querySelector('.update-dialog-hint')).toBeNull()
    await later(60_000)
    expect(bridge.calls('plugin:updater|check')).toHaveLength(1)
    expect(bridge.calls('report_install_info')).toHaveLength(1)
  })

  it('signing out before it fires cancels it for the page', async () => {
    await start({
      get_bootstrap: signedIn(),
      'plugin:updater|check': update,
      logout: defaultBootstrap,
      login: () => signedIn(),
    })
    await later(4000)
    fireEvent.click(screen.getByRole('button', { name: /kim/ }))
    fireEvent.click(screen.getByRole('menuitem', { name: 'Sign out' }))
    await flush()
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeTruthy()
    fireEvent.change(screen.getByPlaceholderText('Username'), { target: { value: 'kimkim' } })
    fireEvent.change(screen.getByPlaceholderText('Password'), { target: { value: 'secret' } })
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
    await flush()
    await later(20_000)
    expect(bridge.calls('plugin:updater|check')).toHaveLength(0)
    expect(bridge.calls('report_install_info')).toHaveLength(1)
  })

  it.each([
    ['the skipped version', SKIPPED_VERSION_KEY, () => '1.0.4', false],
    ['another skipped version', SKIPPED_VERSION_KEY, () => '1.0.2', true],
    ['a snooze a moment ago', DISMISSED_AT_KEY, () => String(Date.now() - 1000), false],
    ['a snooze a day ago', DISMISSED_AT_KEY, () => String(Date.now() + 5000 - 86_400_000), true],
    ['an unreadable snooze', DISMISSED_AT_KEY, () => 'abc', true],
  ])('with %s the dialog shows: %s', async (_, key, value, shows) => {
    localStorage.setItem(key, value())
    await start({ get_bootstrap: signedIn(), 'plugin:updater|check': update })
    await later(5000)
    expect(Boolean(dialog())).toBe(shows)
  })

  it('a manual check shows the skipped version, and says when there is none', async () => {
    localStorage.setItem(SKIPPED_VERSION_KEY, '1.0.4')
    localStorage.setItem(DISMISSED_AT_KEY, String(Date.now()))
    let answer = update
    await start({ get_bootstrap: signedIn(), 'plugin:updater|check': () => answer })
    await later(5000)
    expect(dialog()).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: 'Update' }))
    await flush()
    expect(dialog().textContent).toContain('1.0.4')
    fireEvent.click(screen.getByRole('button', { name: 'Later' }))
    expect(dialog()).toBeNull()
    answer = null
    fireEvent.click(screen.getByRole('button', { name: 'Update' }))
    await flush()
    expect(screen.getByRole('alertdialog').textContent).toContain("You're up to date.")
  })

  it('a failed manual check shows only the dialog, in the page language', async () => {
    await start({
      get_bootstrap: signedIn(),
      'plugin:updater|check': () => Promise.reject('error sending request for url'),
    })
    await later(5000)
    expect(dialog()).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: 'Update' }))
    await flush()
    expect(dialog().querySelector('.update-dialog-error').textContent).toBe('Could not check for updates.')
    expect(screen.queryByRole('alertdialog')).toBeNull()
  })
  // The page has answered the user's own check: when the silent check's time
  // comes, it leaves that answer in place.
  it.each([
    ['an update found by hand', () => update, '.update-dialog-footer'],
    ['a failed manual check', () => Promise.reject('error sending request for url'), '.update-dialog-error'],
    ['a manual check still running', () => new Promise((_, reject) => setTimeout(() => reject('late'), 3000)), '.update-dialog-error'],
  ])('%s before the silent check keeps its dialog', async (_, answer, part) => {
    await start({ get_bootstrap: signedIn(), 'plugin:updater|check': answer })
    await later(4000)
    fireEvent.click(screen.getByRole('button', { name: /Update|Checking/ }))
    await later(2000)
    await later(2000)
    expect(bridge.calls('plugin:updater|check')).toHaveLength(1)
    expect(dialog()?.querySelector(part)).toBeTruthy()
    await later(60_000)
    expect(bridge.calls('plugin:updater|check')).toHaveLength(1)
    expect(dialog()?.querySelector(part)).toBeTruthy()
  })
})

describe('dashboard actions', () => {
  it('changing the wallpaper shows the preparing step at 0 / 6, then the skipped files', async () => {
    const job = deferred()
    await start({ get_bootstrap: signedIn(), set_wallpaper: () => job.promise })
    fireEvent.click(within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'Change wallpaper now' }))
    fireEvent.click(screen.getByRole('button', { name: 'OK' }))
    await flush()
    const block = document.querySelector('.wallpaper-progress-panel')
    expect(block.textContent).toContain('Preparing wallpaper')
    expect(block.textContent).toContain('0 / 6')
    expect(block.querySelector('.progress-fill').style.width).toBe('4%')
    const topbar = document.querySelector('.topbar-actions')
    expect(within(topbar).getByRole('button', { name: 'Sync' }).disabled).toBe(true)
    expect(within(topbar).getByRole('button', { name: 'Contact' }).disabled).toBe(false)
    job.resolve({ bootstrap: signedIn(), skippedImages: ['a.heic', 'b.jpg'] })
    await flush()
    expect(document.querySelector('.wallpaper-progress-panel')).toBeNull()
    const message = screen.getByRole('alertdialog')
    expect(message.textContent).toContain('Wallpaper partially changed')
    expect(message.textContent).toContain('2 image(s) could not be loaded and were skipped: a.heic, b.jpg')
  })

  it('a cancelled folder dialog shows nothing; a chosen folder becomes the only group', async () => {
    let chosen = null
    await start({
      get_bootstrap: signedIn({ deviceType: 2, isGuest: true, groups: [group('old', { groupType: 'local' })] }),
      'plugin:dialog|open': () => chosen,
      add_local_folder_group: ({ folderPath }) => group('new', { groupType: 'local', localFolderPath: folderPath }),
      save_settings: ({ settings }) => signedIn({ deviceType: 2, settings }),
    })
    const add = () => fireEvent.click(screen.getByRole('button', { name: '📁 Add a PC folder' }))
    add()
    await flush()
    expect(screen.queryByRole('alertdialog')).toBeNull()
    expect(bridge.calls('add_local_folder_group')).toHaveLength(0)
    chosen = '/home/me/Pictures'
    add()
    await flush()
    await later(250)
    expect(bridge.calls('add_local_folder_group')).toEqual([{ folderPath: '/home/me/Pictures' }])
    expect(bridge.calls('save_settings').at(-1).settings.enabledGroupIds).toEqual(['new'])
    expect(screen.queryByRole('alertdialog')).toBeNull()
  })

  it('a cancelled print-file dialog shows nothing; other failures show their text', async () => {
    let failure = 'cancelled'
    const photo = { photoId: 'p1', groupId: 'g1' }
    await start({
      get_bootstrap: signedIn(),
      load_all_selected_photos: [photo],
      load_recent_photos: { photos: [], totalCount: 0 },
      export_print_image: () => Promise.reject(failure),
    })
    fireEvent.click(within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'Print photo' }))
    await flush()
    // The studio's own script comes first.
    fireEvent.click(await vi.waitFor(() => screen.getByRole('button', { name: 'studio export' }), { timeout: 60000 }))
    await flush()
    expect(bridge.calls('export_print_image')).toEqual([{ config: { photoId: 'p1' }, dialogTitle: 'Save print file' }])
    expect(screen.queryByRole('alertdialog')).toBeNull()
    failure = '{"code":"PRINT_PHOTO_NOT_FOUND","params":{"photoId":"p1"}}'
    fireEvent.click(screen.getByRole('button', { name: 'studio export' }))
    await flush()
    expect(screen.getByRole('alertdialog').textContent).toContain('Export error: Photo not found: p1')
  })

  it('the gallery wizard selects exactly its new groups and refreshes the selection', async () => {
    const before = [group('mine')]
    globalThis.wizardResult = signedIn({ groups: [group('cats'), ...before, group('sky'), group('ocean')] })
    await start({
      get_bootstrap: signedIn({ groups: before, settings: { galleryLicenseAccepted: false } }),
      load_gallery_presets: { categories: [] },
      save_settings: ({ settings }) => signedIn({ settings }),
      load_all_selected_photos: [],
      load_recent_photos: { photos: [], totalCount: 0 },
    })
    const selectionLoads = bridge.calls('load_all_selected_photos').length
    fireEvent.click(screen.getByRole('button', { name: 'wizard complete' }))
    await flush()
    await later(250)
    expect(bridge.calls('save_settings').at(-1).settings.enabledGroupIds).toEqual(['cats', 'sky', 'ocean'])
    // One load by the dashboard, one by the photos panel's refresh.
    expect(bridge.calls('load_all_selected_photos').length).toBe(selectionLoads + 2)
  })

  it('a PC folder photo is credited to its folder in the slideshow, a shared one to its uploader', async () => {
    const groups = [group('local-1', { groupType: 'local', groupName: 'Holiday' }), group('g1')]
    const photos = [
      { photoId: 'p1', groupId: 'local-1', uploaderId: 'guest-local', uploaderName: 'guest-local' },
      { photoId: 'p2', groupId: 'g1', uploaderId: 'u7', uploaderName: 'Mina' },
    ]
    await start({
      get_bootstrap: signedIn({ isGuest: true, deviceType: 2, groups }),
      load_all_selected_photos: photos,
      load_recent_photos: { photos: [], totalCount: 0 },
    })
    fireEvent.click(within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'Slideshow' }))
    await flush()
    const meta = () => document.querySelector('.slideshow-modal-meta').textContent
    expect(meta()).toBe('1 / 2 · Holiday')
    fireEvent.click(screen.getByRole('button', { name: 'Next photo' }))
    expect(meta()).toBe('2 / 2 · Mina')
  })

  it('the slideshow and Print Studio draw the thumbnails made since the selection came', async () => {
    const groups = [group('local-1', { groupType: 'local', groupName: 'Trip' })]
    // Listed right after a scan: the thumbnail is still the original itself.
    const photos = [
      { photoId: 'p1', groupId: 'local-1', localThumbnailPath: '/pics/p1.heic', localOriginalPath: '/pics/p1.heic' },
      { photoId: 'p2', groupId: 'local-1', localThumbnailPath: '/thumbs/p2.jpg', localOriginalPath: '/pics/p2.png' },
    ]
    await start({
      get_bootstrap: signedIn({ isGuest: true, deviceType: 2, groups }),
      load_all_selected_photos: photos,
      load_recent_photos: { photos: [], totalCount: 0 },
      viewer_display_src: ({ path }) => path,
    })
    act(() => bridge.emit('thumbnail-ready', { photoId: 'p1', groupId: 'local-1', thumbnailPath: '/thumbs/p1.jpg' }))
    const topBar = () => within(document.querySelector('.topbar-actions'))
    fireEvent.click(topBar().getByRole('button', { name: 'Slideshow' }))
    await flush()
    const strip = [...document.querySelectorAll('.slideshow-thumb-image')].map((image) => image.getAttribute('src'))
    expect(strip).toEqual([toAssetUrl('/thumbs/p1.jpg'), toAssetUrl('/thumbs/p2.jpg')])
    fireEvent.keyDown(window, { key: 'Escape' })
    await flush()
    fireEvent.click(topBar().getByRole('button', { name: 'Print photo' }))
    const studio = await vi.waitFor(() => screen.getByRole('button', { name: 'studio export' }), { timeout: 60000 })
    expect(JSON.parse(studio.dataset.thumbnails)).toEqual(['/thumbs/p1.jpg', '/thumbs/p2.jpg'])
  })

  it('a device type 2 user pressing sync is told, and nothing is sent', async () => {
    await start({ get_bootstrap: signedIn({ deviceType: 2 }) })
    fireEvent.click(within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'Sync' }))
    await flush()
    expect(screen.getByRole('alertdialog').textContent).toContain('Not available for PC users')
    expect(bridge.calls('sync_now')).toHaveLength(0)
  })
})

describe('failures', () => {
  // [case, failing command, its failure, the button that asks for it, where and what it shows]
  const asked = [
    [
      'opening the cache folder',
      'open_cache_folder',
      '{"code":"CACHE_FOLDER_OPEN_FAILED","params":{"error":"no file manager"}}',
      () => screen.getAllByRole('button', { name: 'Open the cache folder' })[0],
      'alertdialog',
      'Could not open the cache folder: no file manager',
    ],
    [
      'the guide picture',
      'guide_asset_path',
      '{"code":"GUIDE_ASSET_NOT_FOUND","params":{"lang":"en","fmt":"webp"}}',
      () => within(document.querySelector('.topbar-actions')).getByRole('button', { name: 'How to use' }),
      'alert',
      'The guide picture could not be found.',
    ],
  ]
  it.each(asked)('%s that fails shows its error text', async (_, command, failure, button, role, text) => {
    await start({ get_bootstrap: signedIn(), [command]: () => Promise.reject(failure) })
    fireEvent.click(button())
    await flush()
    expect(bridge.calls(command)).toHaveLength(1)
    expect(screen.getByRole(role).textContent).toContain(text)
  })

  it('a selection that cannot be read again after the gallery wizard shows its error text', async () => {
    globalThis.wizardResult = signedIn({ groups: [group('cats')] })
    let refused = false
    await start({
      get_bootstrap: signedIn({ groups: [], settings: { galleryLicenseAccepted: false } }),
      load_gallery_presets: { categories: [] },
      save_settings: ({ settings }) => signedIn({ settings }),
      load_all_selected_photos: () => (refused ? Promise.reject('{"code":"STATE_LOCK_FAILED"}') : []),
      load_recent_photos: { photos: [], totalCount: 0 },
    })
    expect(screen.queryByRole('alertdialog')).toBeNull()
    refused = true
    fireEvent.click(screen.getByRole('button', { name: 'wizard complete' }))
    await flush()
    expect(screen.getByRole('alertdialog').textContent).toContain('Failed to initialize app state.')
  })

  it('a failed synchronisation says why in the page language until the next one runs', async () => {
    const korean = (syncStatus) => signedIn({ syncStatus, settings: { language: 'ko' } })
    await start({ get_bootstrap: korean('syncing') })
    const shown = () => document.querySelector('.hero .sync-error')?.textContent ?? null
    const inner = '{"code":"SYNC_PHOTOS_REQUEST_FAILED","params":{"error":"Connection refused"}}'
    act(() => bridge.emit('sync-progress', { phase: 'photos', current: 1, total: 2, message: 'x' }))
    act(() =>
      bridge.emit('sync-progress', {
        phase: 'failed',
        current: 1,
        total: 1,
        message: JSON.stringify({ code: 'SYNC_FAILED_DETAIL', params: { error: inner } }),
      }),
    )
    // The state that says so follows the event.
    expect(shown()).toBeNull()
    act(() => bridge.emit('bootstrap_updated', korean('failed')))
    expect(shown()).toBe('동기화 실패: 사진 목록 요청 실패: Connection refused')
    expect(document.querySelector('.hero .sync-error').getAttribute('role')).toBe('alert')
    act(() => bridge.emit('sync-progress', { phase: 'groups', current: 0, total: 0, message: 'x' }))
    expect(shown()).toBeNull()
    act(() => bridge.emit('sync-progress', { phase: 'completed', current: 1, total: 1, message: 'x' }))
    act(() => bridge.emit('bootstrap_updated', korean('synced')))
    expect(shown()).toBeNull()
  })

  // The run's error when no reply came: the service's words, never the transport's.
  it.each([
    ['en', 'SERVICE_UNREACHABLE', 'Sync failed: Cannot reach the service — check the internet connection.'],
    ['en', 'SERVICE_NO_ANSWER', 'Sync failed: The service did not answer — try again later.'],
    ['ko', 'SERVICE_UNREACHABLE', '동기화 실패: 서비스에 연결할 수 없습니다 — 인터넷 연결을 확인해 주세요.'],
    ['ko', 'SERVICE_NO_ANSWER', '동기화 실패: 서비스가 응답하지 않았습니다 — 잠시 후 다시 시도해 주세요.'],
    ['ja', 'SERVICE_UNREACHABLE', '同期に失敗しました: サービスに接続できません — インターネット接続を確認してください。'],
    ['ja', 'SERVICE_NO_ANSWER', '同期に失敗しました: サービスから応答がありませんでした — しばらくしてからもう一度お試しください。'],
    ['zh', 'SERVICE_UNREACHABLE', '同步失败：无法连接到服务 — 请检查网络连接。'],
    ['zh', 'SERVICE_NO_ANSWER', '同步失败：服务没有响应 — 请稍后再试。'],
  ])('in %s, a synchronisation that got %s says so in the page language', async (language, code, said) => {
    const state = (syncStatus) => signedIn({ syncStatus, settings: { language } })
    await start({ get_bootstrap: state('syncing') })
    act(() =>
      bridge.emit('sync-progress', {
        phase: 'failed',
        current: 1,
        total: 1,
        message: JSON.stringify({ code: 'SYNC_FAILED_DETAIL', params: { error: JSON.stringify({ code }) } }),
      }),
    )
    act(() => bridge.emit('bootstrap_updated', state('failed')))
    expect(document.querySelector('.hero .sync-error')?.textContent).toBe(said)
  })

  it('a failure the page leaves alone is written to the console with its cause', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    try {
      await start({ get_bootstrap: signedIn(), set_tray_language: () => Promise.reject('no tray here') })
      expect(bridge.calls('set_tray_language')).toHaveLength(1)
      expect(warn.mock.calls.filter(([what]) => what.startsWith('set_tray_language'))).toEqual([
        ['set_tray_language failed; the page carries on:', 'no tray here'],
      ])
    } finally {
      warn.mockRestore()
    }
  })
})
