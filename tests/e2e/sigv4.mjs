// Presigned object addresses (AWS Signature Version 4 in the query) as the
// service's backend hands them out, and their check as the store makes it on
// every request: algorithm, credential scope, date, 900 s expiry, signed
// headers, and the signature recomputed from the request as it arrived (the
// decoded path escaped again, the Host header as sent). The same rules as the
// in-process fake store of the C++ tests, against the real clock.
import { createHash, createHmac } from 'node:crypto'

export const EXPIRES = 900
const ALGORITHM = 'AWS4-HMAC-SHA256'
const NAMES = ['X-Amz-Algorithm', 'X-Amz-Credential', 'X-Amz-Date', 'X-Amz-Expires', 'X-Amz-SignedHeaders']

// Every byte but the unreserved ones escaped; slashes kept in paths.
function uriEncode(text, keepSlash) {
  let out = ''
  for (const byte of Buffer.from(text, 'utf8')) {
    const c = String.fromCharCode(byte)
    if (/[A-Za-z0-9\-._~]/.test(c) || (keepSlash && c === '/')) out += c
    else out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`
  }
  return out
}

const hmac = (key, text) => createHmac('sha256', key).update(text, 'utf8').digest()
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex')

function amzDate(at) {
  return at.toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '')
}

function signature({ secretKey, region }, date, canonicalRequest) {
  const scope = `${date.slice(0, 8)}/${region}/s3/aws4_request`
  const toSign = `${ALGORITHM}\n${date}\n${scope}\n${sha256(canonicalRequest)}`
  let key = hmac(`AWS4${secretKey}`, date.slice(0, 8))
  for (const part of [region, 's3', 'aws4_request']) key = hmac(key, part)
  return hmac(key, toSign).toString('hex')
}

function canonical(path, params, host) {
  const query = NAMES.map((name) => `${name}=${uriEncode(params[name] ?? '', false)}`).join('&')
  return `GET\n${uriEncode(path, true)}\n${query}\nhost:${host}\n\nhost\nUNSIGNED-PAYLOAD`
}

// The presigned address of `/bucket/key` at `base` (scheme, host and port).
export function presign(credentials, base, bucket, key, at = new Date()) {
  const date = amzDate(at)
  const host = new URL(base).host
  const path = `/${bucket}/${key}`
  const params = {
    'X-Amz-Algorithm': ALGORITHM,
    'X-Amz-Credential': `${credentials.accessKey}/${date.slice(0, 8)}/${credentials.region}/s3/aws4_request`,
    'X-Amz-Date': date,
    'X-Amz-Expires': String(EXPIRES),
    'X-Amz-SignedHeaders': 'host',
  }
  const query = new URLSearchParams(params)
  query.set('X-Amz-Signature', signature(credentials, date, canonical(path, params, host)))
  return `${base}${uriEncode(path, true)}?${query}`
}

// Why the request's signature does not hold, or null when it does. `path` is
// the decoded path, `query` its URLSearchParams, `host` the Host header.
export function signatureProblem(credentials, { path, query, host }, now = new Date()) {
  const param = (name) => query.get(name) ?? ''
  const date = param('X-Amz-Date')
  const match = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(date)
  if (!match) return 'no date'
  const signedAt = Date.UTC(match[1], match[2] - 1, match[3], match[4], match[5], match[6])
  const scope = `${date.slice(0, 8)}/${credentials.region}/s3/aws4_request`
  if (param('X-Amz-Algorithm') !== ALGORITHM) return 'algorithm'
  if (param('X-Amz-Credential') !== `${credentials.accessKey}/${scope}`) return 'credential'
  if (param('X-Amz-Expires') !== String(EXPIRES)) return 'expiry'
  if (param('X-Amz-SignedHeaders') !== 'host') return 'signed headers'
  // A minute's clock skew either way, as stores allow.
  if (now.getTime() < signedAt - 60_000) return 'signed in the future'
  if (now.getTime() > signedAt + EXPIRES * 1000) return 'expired'
  const params = Object.fromEntries(NAMES.map((name) => [name, param(name)]))
  if (param('X-Amz-Signature') !== signature(credentials, date, canonical(path, params, host))) {
    return 'signature'
  }
  return null
}
