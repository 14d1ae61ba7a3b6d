import { act, fireEvent, render, renderHook, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { UpdateDialog } from './UpdateDialog.jsx'
import { asUpdateError, useUpdater } from './useUpdater.js'

const en = (element) => render(<LanguageProvider initialLanguage="en">{element}</LanguageProvider>)
const update = { version: '1.0.4', currentVersion: '1.0.3', body: 'Line one\nLine two', rid: 3 }

afterEach(removeFakeBridge)

describe('the update dialog', () => {
  // [downloaded, total, label, bar width]
  const table = [
    [5_242_880, 10_485_760, 'Downloading... 5.0MB / 10.0MB', '50%'],
    [1_048_576, 0, 'Downloading... 1.0MB / ?MB', '35%'],
    [104_858, 10_485_760, 'Downloading... 0.1MB / 10.0MB', '4%'],
    [20_000_000, 10_485_760, 'Downloading... 19.1MB / 10.0MB', '100%'],
  ]
  it.each(table)('%s of %s bytes: %s, bar %s', (downloaded, total, label, width) => {
    en(<UpdateDialog state={{ phase: 'downloading', update, downloaded, total }} currentVersion="1.0.3" />)
    const dialog = screen.getByRole('dialog')
    expect(dialog.querySelector('.update-dialog-progress-label').textContent).toBe(label)
    expect(dialog.querySelector('.progress-fill').style.width).toBe(width)
    expect(dialog.querySelector('.update-dialog-version').textContent).toBe('1.0.3 → 1.0.4')
    expect(dialog.querySelectorAll('button')).toHaveLength(0)
  })

  it('offers skip, later and install with the notes, and no hint', () => {
    const onSkip = vi.fn()
    const onLater = vi.fn()
    const onInstall = vi.fn()
    en(
      <UpdateDialog
        state={{ phase: 'available', update }}
        currentVersion=""
        onSkip={onSkip}
        onLater={onLater}
        onInstall={onInstall}
      />,
    )
    const dialog = screen.getByRole('dialog')
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    expect(dialog.querySelector('.update-dialog-notes').textContent).toBe('Line one\nLine two')
    expect(dialog.querySelector('.update-dialog-version').textContent).toBe(' → 1.0.4')
    expect(dialog.querySelector('.update-dialog-hint')).toBeNull()
    const buttons = [...dialog.querySelectorAll('.update-dialog-footer button')]
    expect(buttons.map((button) => [button.textContent, button.className])).toEqual([
      ['Skip this version', 'btn ghost'],
      ['Later', 'btn ghost'],
      ['Install now', 'btn coral'],
    ])
    buttons.forEach((button) => fireEvent.click(button))
    expect(onSkip).toHaveBeenCalledWith('1.0.4')
    expect(onLater).toHaveBeenCalledTimes(1)
    expect(onInstall).toHaveBeenCalledWith(update)
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.getByRole('dialog')).toBeTruthy()
  })

  it('says a packaged copy is updated by the package manager, and offers only to close', () => {
    const onClose = vi.fn()
    en(<UpdateDialog state={{ phase: 'packageManaged' }} currentVersion="1.0.3" onClose={onClose} />)
    const dialog = screen.getByRole('dialog')
    expect(dialog.querySelector('[role="status"]').textContent).toBe(
      'This copy was installed as a package: updates come from your package manager.',
    )
    expect(dialog.querySelector('.update-dialog-version')).toBeNull()
    const buttons = [...dialog.querySelectorAll('button')]
    expect(buttons.map((button) => button.textContent)).toEqual(['Close'])
    fireEvent.click(buttons[0])
    expect(onClose).toHaveBeenCalledTimes(1)
  })

  it.each(['idle', 'checking', 'upToDate'])('shows nothing while %s', (phase) => {
    const { container } = en(<UpdateDialog state={{ phase }} />)
    expect(container.innerHTML).toBe('')
  })
})

describe('the updater', () => {
  it('follows the download messages, then asks for the restart', async () => {
    const done = deferred()
    let channel
    const bridge = installFakeBridge({
      'plugin:updater|download_and_install': ({ rid, onEvent }) => {
        expect(rid).toBe(3)
        channel = onEvent
        return done.promise
      },
      'plugin:process|restart': null,
    })
    const { result } = renderHook(() => useUpdater())
    act(() => {
      result.current.downloadAndInstall(update)
    })
    expect(result.current.state).toEqual({ phase: 'downloading', update, downloaded: 0, total: 0 })
    act(() => channel.onmessage({ event: 'Started', data: { contentLength: 1000 } }))
    act(() => channel.onmessage({ event: 'Progress', data: { chunkLength: 300 } }))
    act(() => channel.onmessage({ event: 'Progress', data: { chunkLength: 200 } }))
    expect(result.current.state).toMatchObject({ phase: 'downloading', downloaded: 500, total: 1000 })
    act(() => channel.onmessage({ event: 'Finished' }))
    expect(result.current.state).toEqual({ phase: 'installing', update })
    await act(async () => done.resolve())
    expect(bridge.calls('plugin:process|restart')).toHaveLength(1)
  })

  it.each([
    ['download', 'plugin:updater|download_and_install', 'signature mismatch', 'UPDATE_DOWNLOAD_FAILED'],
    ['restart', 'plugin:process|restart', 'no process', 'UPDATE_INSTALL_FAILED'],
  ])('a failed %s ends in the error form with an update code', async (_, failing, text, code) => {
    installFakeBridge({ [failing]: () => Promise.reject(text) })
    const { result } = renderHook(() => useUpdater())
    await act(async () => result.current.downloadAndInstall(update))
    expect(result.current.state.phase).toBe('error')
    expect(JSON.parse(result.current.state.errorValue)).toEqual({ code, params: { error: text } })
  })

  it('a silent check that fails goes back to idle; a manual one shows the error', async () => {
    installFakeBridge({ 'plugin:updater|check': () => Promise.reject('offline') })
    const { result } = renderHook(() => useUpdater())
    await act(async () => expect(await result.current.runCheck(true)).toBeUndefined())
    expect(result.current.state).toEqual({ phase: 'idle' })
    await act(async () => result.current.runCheck())
    expect(result.current.state.phase).toBe('error')
  })

  it.each([
    [true, { phase: 'idle' }],
    [false, { phase: 'packageManaged' }],
  ])('a packaged copy (silent %s) offers no update', async (silent, state) => {
    installFakeBridge({ 'plugin:updater|check': { packageManaged: true } })
    const { result } = renderHook(() => useUpdater())
    await act(async () => expect(await result.current.runCheck(silent)).toBeUndefined())
    expect(result.current.state).toEqual(state)
  })

  it('keeps a failure that already carries a code', () => {
    const coded = '{"code":"UPDATE_SIGNATURE_INVALID"}'
    expect(asUpdateError('UPDATE_DOWNLOAD_FAILED', coded)).toBe(coded)
    expect(JSON.parse(asUpdateError('UPDATE_CHECK_FAILED', new Error('boom')))).toEqual({
      code: 'UPDATE_CHECK_FAILED',
      params: { error: 'boom' },
    })
  })
})
