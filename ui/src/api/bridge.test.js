import { afterEach, describe, expect, it, vi } from 'vitest'
import { translate } from '../i18n/language.js'
import {
  errorText,
  invoke,
  invokeCommand,
  isDesktopRuntime,
  Channel,
  listen,
  parseCommandError,
} from './bridge.js'

afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
})

function fakeBridge(reply) {
  const listeners = new Map()
  const bridge = {
    invoke: vi.fn(reply),
    registerListener: (id, event, handler) => listeners.set(id, { event, handler }),
    removeListener: (id) => listeners.delete(id),
    dispatchEvent: (event, payload) => {
      for (const [id, entry] of listeners) if (entry.event === event) entry.handler({ event, id, payload })
    },
  }
  window.__TOVANEL_INTERNALS__ = bridge
  return bridge
}

describe('invoke', () => {
  it('outside the shell the guarded call rejects with the desktop-only text', async () => {
    expect(isDesktopRuntime()).toBe(false)
    await expect(invokeCommand('get_bootstrap')).rejects.toThrow(
      '이 기능은 데스크톱 앱에서만 사용할 수 있습니다.',
    )
    await expect(invoke('sync_now')).rejects.toBeInstanceOf(TypeError)
  })

  it('passes results and rejection texts through unchanged', async () => {
    const text = '{"code":"EXTERNAL_OPEN_FAILED","params":{"error":"x"}}'
    const bridge = fakeBridge((name) => (name === 'bad' ? Promise.reject(text) : Promise.resolve({ a: 1 })))
    expect(isDesktopRuntime()).toBe(true)
    await expect(invokeCommand('ok')).resolves.toEqual({ a: 1 })
    await expect(invokeCommand('bad', { url: 'javascript:x' })).rejects.toBe(text)
    expect(bridge.invoke).toHaveBeenLastCalledWith('bad', { url: 'javascript:x' })
    await invokeCommand('noargs', undefined)
    expect(bridge.invoke).toHaveBeenLastCalledWith('noargs', {})
  })

  it('listen and unlisten go through the event operations', async () => {
    const bridge = fakeBridge((name) => Promise.resolve(name === 'plugin:event|listen' ? 7 : null))
    const seen = []
    const stop = await listen('viewer-reload', (event) => seen.push(event))
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:event|listen', { event: 'viewer-reload' })
    bridge.dispatchEvent('viewer-reload', { n: 1 })
    bridge.dispatchEvent('other', {})
    expect(seen).toEqual([{ event: 'viewer-reload', id: 7, payload: { n: 1 } }])
    await stop()
    expect(bridge.invoke).toHaveBeenLastCalledWith('plugin:event|unlisten', {
      event: 'viewer-reload',
      eventId: 7,
    })
    bridge.dispatchEvent('viewer-reload', { n: 2 })
    expect(seen).toHaveLength(1)
  })
})

describe('error texts', () => {
  it.each([
    ['{"code":"USER_NOT_SIGNED_IN"}', { code: 'USER_NOT_SIGNED_IN' }],
    ['{"code":"X","params":{"error":"e"}}', { code: 'X', params: { error: 'e' } }],
    ['{"code":"X","params":null}', { code: 'X', params: null }],
    ['plain failure', { code: 'UNKNOWN', rawMessage: 'plain failure' }],
    ['{not json', { code: 'UNKNOWN', rawMessage: '{not json' }],
    ['{"code":5}', { code: 'UNKNOWN', rawMessage: '{"code":5}' }],
    [new Error('{"code":"Y"}'), { code: 'Y' }],
    [undefined, { code: 'UNKNOWN' }],
    [42, { code: 'UNKNOWN' }],
  ])('parseCommandError(%s)', (value, parsed) => {
    expect(parseCommandError(value)).toEqual(parsed)
  })

  const table = {
    'errors.FOLDER_LOCAL_GROUP_DELETE_FAILED': '로컬 그룹 삭제 실패: {error}',
    'errors.AUTH_DUP_CHECK_FAILED': '{field} check failed ({status})',
    'errors.UNKNOWN': 'An unknown error occurred.',
    'app.unknownError': 'An unknown error occurred.',
    'labels.signup.nickname': 'Nickname',
  }
  const translate = (key, params) => {
    const text = table[key]
    if (text === undefined) return key
    return text.replace(/\{(\w*)\}/g, (whole, name) => (params && name in params ? String(params[name]) : whole))
  }

  it.each([
    ['{"code":"FOLDER_LOCAL_GROUP_DELETE_FAILED","params":{"error":"busy"}}', '로컬 그룹 삭제 실패: busy'],
    [
      '{"code":"AUTH_DUP_CHECK_FAILED","params":{"fieldKey":"labels.signup.nickname","status":500}}',
      'Nickname check failed (500)',
    ],
    ['{"code":"GALLERY_SEARCH_NO_RESULTS","params":{"query":"all"}}', 'An unknown error occurred.'],
    ['plain text', 'plain text'],
    ['', 'An unknown error occurred.'],
    [undefined, 'An unknown error occurred.'],
  ])('errorText(%s)', (value, text) => {
    expect(errorText(translate, value)).toBe(text)
  })
})

describe('error texts with the message tables', () => {
  const inLanguage = (lang) => vi.fn((key, params) => translate(lang, key, params))

  it.each([
    ['ko', '{"code":"USER_NOT_SIGNED_IN"}', '로그인이 필요합니다.'],
    [
      'en',
      '{"code":"AUTH_DUP_CHECK_FAILED","params":{"fieldKey":"labels.signup.nickname","status":500}}',
      'Nickname availability check failed (server response code: 500)',
    ],
    [
      'ko',
      '{"code":"FOLDER_LOCAL_GROUP_DELETE_FAILED","params":{"error":"busy"}}',
      '로컬 그룹 삭제 실패: busy',
    ],
    [
      'ko',
      '{"code":"AUTH_KEYRING_WRITE_FAILED","params":{"storeKey":"labels.settings.accessTokenStore"}}',
      '액세스 토큰 저장에 실패했습니다.',
    ],
    [
      'en',
      '{"code":"GALLERY_SEARCH_NO_RESULTS","params":{"query":"all"}}',
      'No pictures could be found or downloaded for the chosen categories — try again later or choose other categories.',
    ],
    ['ko', '{"code":"GUIDE_ASSET_NOT_FOUND"}', '사용 안내 이미지를 찾을 수 없습니다.'],
    ['en', '{"code":"SETTINGS_LOAD_FAILED"}', 'Failed to load settings.'],
    ['ko', '{"code":"NO_SUCH_CODE"}', '알 수 없는 오류가 발생했습니다.'],
    ['en', '{"code":"USER_NOT_SIGNED_IN","params":null}', 'Sign-in required.'],
    ['en', '', 'An unknown error occurred.'],
    ['ja', undefined, '不明なエラーが発生しました。'],
    ['en', '{"code":5}', '{"code":5}'],
    // A failed synchronisation carries the run's own error as its parameter.
    [
      'en',
      JSON.stringify({
        code: 'SYNC_FAILED_DETAIL',
        params: { error: '{"code":"SYNC_PHOTOS_REQUEST_FAILED","params":{"error":"Connection refused"}}' },
      }),
      'Sync failed: Photo list request failed: Connection refused',
    ],
    [
      'ko',
      JSON.stringify({ code: 'SYNC_FAILED_DETAIL', params: { error: '{"code":"SYNC_ACCESS_TOKEN_EXPIRED"}' } }),
      '동기화 실패: 로그인이 만료되었습니다. 다시 로그인해 주세요.',
    ],
    [
      'en',
      JSON.stringify({ code: 'SYNC_FAILED_DETAIL', params: { error: '{"code":"NO_SUCH_CODE"}' } }),
      'Sync failed: {"code":"NO_SUCH_CODE"}',
    ],
    ['en', JSON.stringify({ code: 'SYNC_FAILED_DETAIL', params: { error: '{not json' } }), 'Sync failed: {not json'],
  ])('in %s: errorText(%s)', (lang, value, text) => {
    expect(errorText(inLanguage(lang), value)).toBe(text)
  })

  it('null params count as none', () => {
    const t = inLanguage('en')
    errorText(t, '{"code":"USER_NOT_SIGNED_IN","params":null}')
    expect(t).toHaveBeenCalledWith('errors.USER_NOT_SIGNED_IN', undefined)
  })

  it('a parameter named exactly "Key" fills the placeholder with the empty name', () => {
    const t = inLanguage('en')
    expect(errorText(t, '{"code":"USER_NOT_SIGNED_IN","params":{"Key":"common.close"}}')).toBe(
      'Sign-in required.',
    )
    expect(t).toHaveBeenLastCalledWith('errors.USER_NOT_SIGNED_IN', { '': 'Close' })
  })
})

describe('Channel', () => {
  it('is sent as its channel reference and hands messages to onmessage', async () => {
    const bridge = fakeBridge(() => Promise.resolve(null))
    const callbacks = new Map()
    bridge.createChannel = (callback) => {
      callbacks.set(4, callback)
      return 4
    }
    bridge.closeChannel = vi.fn()
    const seen = []
    const channel = new Channel((message) => seen.push(message))
    await invoke('plugin:updater|download_and_install', { onEvent: channel })
    expect(JSON.stringify(bridge.invoke.mock.calls[0][1])).toBe('{"onEvent":"__CHANNEL__:4"}')
    callbacks.get(4)({ event: 'Progress' })
    expect(seen).toEqual([{ event: 'Progress' }])
    channel.close()
    expect(bridge.closeChannel).toHaveBeenCalledWith(4)
  })
})
