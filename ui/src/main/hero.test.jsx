import { fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { StatusHero } from './StatusHero.jsx'
import { TopBar, TopBarActions } from './TopBar.jsx'

const en = (element) => render(<LanguageProvider initialLanguage="en">{element}</LanguageProvider>)
const state = { syncStatus: 'synced', groups: [{ photoCount: 3 }, { photoCount: 4 }, {}] }

describe('the status hero', () => {
  // [sync progress, wallpaper progress, status, counts shown]
  const table = [
    [null, null, 'synced', []],
    [{ phase: 'photos', current: 7, total: 5, message: '{"code":"SYNC_LOADING_GROUPS"}' }, null, 'Syncing', ['5 / 5']],
    [null, { phase: 'render', current: 1, total: 200, message: 'Rendering', detail: 'monitor 1' }, 'Applying wallpaper', ['1 / 200']],
    [{ phase: 'groups', current: 0, total: 0, message: 'x' }, { phase: 'apply', current: 2, total: 4, message: 'y' }, 'Syncing', ['Working', '2 / 4']],
    [{ phase: 'completed' }, { phase: 'failed' }, 'synced', []],
  ]
  it.each(table)('%j / %j', (sync, wallpaper, status, counts) => {
    en(<StatusHero state={state} syncProgress={sync} wallpaperProgress={wallpaper} isCollapsed={false} />)
    const values = [...document.querySelectorAll('.status-value')].map((node) => node.textContent)
    expect(values).toEqual([status, '3', '7'])
    const heads = [...document.querySelectorAll('.sync-progress-head span:last-child')].map((node) => node.textContent)
    expect(heads).toEqual(counts)
  })

  it('reads a coded progress message, shows the wallpaper detail and sizes the bars', () => {
    en(
      <StatusHero
        state={state}
        syncProgress={{ phase: 'groups', current: 0, total: 0, message: '{"code":"SYNC_LOADING_GROUPS"}' }}
        wallpaperProgress={{ phase: 'render', current: 1, total: 200, message: 'Rendering', detail: 'monitor 1' }}
      />,
    )
    const [sync, wallpaper] = document.querySelectorAll('.hero-progress')
    expect(sync.className).toBe('sync-progress-panel hero-progress')
    expect(sync.textContent).toContain('Loading groups...')
    expect(sync.querySelector('.progress-fill').style.width).toBe('35%')
    expect(wallpaper.className).toBe('sync-progress-panel hero-progress wallpaper-progress-panel')
    expect(wallpaper.querySelector('.wallpaper-progress-detail').textContent).toBe('monitor 1')
    expect(wallpaper.querySelector('.progress-fill').style.width).toBe('4%')
    expect(wallpaper.querySelector('.progress-bar').getAttribute('aria-hidden')).toBe('true')
  })

  // The job's renders as the native side counts them: from the first event,
  // before any render has ended, to the last.
  const rendering = (current, total) => ({
    phase: 'render',
    current,
    total,
    message: JSON.stringify({ code: 'WALLPAPER_RENDERING', params: { current, total } }),
    detail: 'DP-1 - 1920x1080 - p1',
  })
  // [language, event, message, count]
  it.each([
    ['en', rendering(0, 5), 'Rendering 0/5', '0 / 5'],
    ['en', rendering(2, 5), 'Rendering 2/5', '2 / 5'],
    ['en', rendering(5, 5), 'Rendering 5/5', '5 / 5'],
    ['ko', rendering(0, 3), '렌더링 중 0/3', '0 / 3'],
    ['ko', rendering(1, 3), '렌더링 중 1/3', '1 / 3'],
    ['ko', rendering(3, 3), '렌더링 중 3/3', '3 / 3'],
    ['ja', rendering(0, 40), 'レンダリング中 0/40', '0 / 40'],
    ['ja', rendering(17, 40), 'レンダリング中 17/40', '17 / 40'],
    ['ja', rendering(40, 40), 'レンダリング中 40/40', '40 / 40'],
    ['zh', rendering(0, 1), '正在渲染 0/1', '0 / 1'],
    ['zh', rendering(1, 2), '正在渲染 1/2', '1 / 2'],
    ['zh', rendering(1, 1), '正在渲染 1/1', '1 / 1'],
  ])('%s: %j reads %s', (language, event, message, count) => {
    render(
      <LanguageProvider initialLanguage={language}>
        <StatusHero state={state} wallpaperProgress={event} isCollapsed={false} />
      </LanguageProvider>,
    )
    const [text, shown] = [...document.querySelectorAll('.wallpaper-progress-panel .sync-progress-head span')]
    expect(text.textContent).toBe(message)
    expect(shown.textContent).toBe(count)
  })

  // What a failed timed or monitor-change cycle left in the state: the page
  // says it as the dialog of a failed "Change wallpaper now" does.
  const notSet = JSON.stringify({
    code: 'WALLPAPER_MONITOR_NOT_SET',
    params: { monitor: 'xrandr:DUMMY1', cause: 'no session bus: gone', adviceKey: 'errors.DESKTOP_ADVICE_SETTINGS_SERVICE' },
  })
  it.each([
    ['en', notSet, null, false, 'Wallpaper change failed The wallpaper could not be set on monitor xrandr:DUMMY1: no session bus: gone. The desktop'],
    ['ko', notSet, null, true, '바탕화면 변경 실패 '],
    ['en', 'failed to update wallpaper state', null, false, 'Wallpaper change failed failed to update wallpaper state'],
    ['en', notSet, { phase: 'render', current: 1, total: 2, message: 'Rendering' }, false, null],
    ['en', null, null, false, null],
  ])('%s: the failure %s while %j (collapsed %s)', (language, failure, progress, collapsed, shown) => {
    render(
      <LanguageProvider initialLanguage={language}>
        <StatusHero state={{ ...state, wallpaperFailure: failure }} wallpaperProgress={progress} isCollapsed={collapsed} />
      </LanguageProvider>,
    )
    const alert = document.querySelector('.wallpaper-error')
    if (shown === null) {
      expect(alert).toBeNull()
      return
    }
    expect(alert.getAttribute('role')).toBe('alert')
    expect(alert.textContent.startsWith(shown)).toBe(true)
    // The status still reads as before.
    if (!collapsed) expect(document.querySelector('.status-value').textContent).toBe('synced')
  })

  it('collapsed, shows only the word Tovanel', () => {
    en(<StatusHero state={state} isCollapsed />)
    expect(document.querySelector('.hero').textContent).toBe('Tovanel')
  })
})

describe('the top bar', () => {
  const zone = process.env.TZ
  afterEach(() => {
    process.env.TZ = zone
  })

  it('shows the last sync in local time and the fallbacks', () => {
    process.env.TZ = 'Asia/Seoul'
    const { rerender } = en(<TopBar state={{ userName: 'kim', lastSyncedAt: '2026-03-01T12:34:56.789Z' }} actions={{}} />)
    expect(document.querySelector('.subtitle').textContent).toBe('kim - Last sync 2026-03-01 21:34:56')
    rerender(
      <LanguageProvider initialLanguage="en">
        <TopBar state={{ userName: '' }} actions={{}} />
      </LanguageProvider>,
    )
    expect(document.querySelector('.subtitle').textContent).toBe('User - Last sync None')
    // A guest has no sync to speak of.
    rerender(
      <LanguageProvider initialLanguage="en">
        <TopBar state={{ userName: 'guest-local', isGuest: true }} actions={{}} />
      </LanguageProvider>,
    )
    expect(document.querySelector('.subtitle').textContent).toBe('Guest')
  })

  it('the collapse toggle pairs its classes the documented way round', () => {
    const onToggle = vi.fn()
    const { rerender } = en(<TopBar state={{}} actions={{}} panelsCollapsed={false} onToggleCollapsed={onToggle} />)
    const toggle = screen.getByRole('button', { name: 'Collapse panel' })
    expect(toggle.className).toBe('panel-collapse-btn collapsed-state')
    expect(toggle.textContent).toBe('▲ Collapse panel')
    fireEvent.click(toggle)
    expect(onToggle).toHaveBeenCalledTimes(1)
    rerender(
      <LanguageProvider initialLanguage="en">
        <TopBar state={{}} actions={{}} panelsCollapsed />
      </LanguageProvider>,
    )
    expect(screen.getByRole('button', { name: 'Expand panel' }).className).toBe('panel-collapse-btn expanded-state')
  })

  const all = {
    onSetWallpaper: () => {},
    onSync: () => {},
    onCheckUpdate: () => {},
    onStartSlideshow: () => {},
    onPrint: () => {},
    onSignup: () => {},
    onContactUs: () => {},
    onPrivacyPolicy: () => {},
    onHowToUse: () => {},
  }
  const labels = () => [...document.querySelectorAll('.topbar-actions button')].map((b) => [b.textContent, b.disabled])

  it.each([
    ['idle account', {}, [false, false, false, false, false, null, false, false, false]],
    ['a guest', { isGuest: true }, [false, false, false, false, false, false, false, false, false]],
    ['a running sync', { syncProgress: { phase: 'photos' }, isGuest: true }, [true, true, true, true, true, false, false, false, false]],
    ['the update check', { isCheckingUpdate: true }, [false, false, true, false, false, null, false, false, false]],
  ])('buttons for %s', (_, props, disabled) => {
    en(<TopBarActions {...all} {...props} />)
    const names = [
      'Change wallpaper now',
      'Sync',
      props.isCheckingUpdate ? 'Checking...' : 'Update',
      'Slideshow',
      'Print photo',
      'Sign up',
      'Contact',
      'Privacy Policy',
      'How to use',
    ]
    const expected = names.map((name, i) => [name, disabled[i]]).filter(([, flag]) => flag !== null)
    expect(labels()).toEqual(expected)
  })
})
